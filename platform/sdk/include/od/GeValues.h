/*
 * Plain 2D and 3D points and vectors whose public coordinates default to zero. Points and vectors
 * are kept apart: a point minus a point gives a vector, and a point plus a vector gives a point.
 * Distances and tolerant comparisons all take the length of that difference vector.
 */
#pragma once
#include <cmath>

// Geometry values: plain points and vectors with value semantics. Comparison with == is
// exact; isEqualTo takes a tolerance.
class OdGeVector2d {
 public:
  double x = 0.0, y = 0.0;
  OdGeVector2d() = default;
  OdGeVector2d(double xx, double yy) : x(xx), y(yy) {}
  // std::hypot avoids overflow and underflow in the intermediate squares, so very large or very
  // small components still give a usable length.
  double length() const { return std::hypot(x, y); }
  OdGeVector2d operator+(const OdGeVector2d& v) const { return {x + v.x, y + v.y}; }
  OdGeVector2d operator-(const OdGeVector2d& v) const { return {x - v.x, y - v.y}; }
  OdGeVector2d operator*(double s) const { return {x * s, y * s}; }
  bool operator==(const OdGeVector2d& v) const { return x == v.x && y == v.y; }
  bool operator!=(const OdGeVector2d& v) const { return !(*this == v); }
  // The tolerance is absolute and applies to the Euclidean length of the difference. For example,
  // (0,0) and (3e-11,4e-11) differ by 5e-11, which is within the default 1e-10, yet == answers
  // false. A negative tol makes every comparison false.
  bool isEqualTo(const OdGeVector2d& v, double tol = 1e-10) const {
    return (*this - v).length() <= tol;
  }
};

class OdGePoint2d {
 public:
  double x = 0.0, y = 0.0;
  OdGePoint2d() = default;
  OdGePoint2d(double xx, double yy) : x(xx), y(yy) {}
  OdGePoint2d operator+(const OdGeVector2d& v) const { return {x + v.x, y + v.y}; }
  // Subtracting points gives the displacement between them; there is no point + point.
  OdGeVector2d operator-(const OdGePoint2d& p) const { return {x - p.x, y - p.y}; }
  double distanceTo(const OdGePoint2d& p) const { return (*this - p).length(); }
  bool operator==(const OdGePoint2d& p) const { return x == p.x && y == p.y; }
  bool operator!=(const OdGePoint2d& p) const { return !(*this == p); }
  bool isEqualTo(const OdGePoint2d& p, double tol = 1e-10) const { return distanceTo(p) <= tol; }
};

class OdGeVector3d {
 public:
  double x = 0.0, y = 0.0, z = 0.0;
  OdGeVector3d() = default;
  OdGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
  static OdGeVector3d kZAxis() { return {0.0, 0.0, 1.0}; }
  // Unlike the 2D length, this squares each component directly before the square root.
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  OdGeVector3d operator+(const OdGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  OdGeVector3d operator-(const OdGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  OdGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
  bool operator==(const OdGeVector3d& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const OdGeVector3d& v) const { return !(*this == v); }
  bool isEqualTo(const OdGeVector3d& v, double tol = 1e-10) const {
    return (*this - v).length() <= tol;
  }
};

class OdGePoint3d {
 public:
  double x = 0.0, y = 0.0, z = 0.0;
  OdGePoint3d() = default;
  OdGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
  OdGePoint3d operator+(const OdGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  OdGeVector3d operator-(const OdGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
  double distanceTo(const OdGePoint3d& p) const { return (*this - p).length(); }
  bool operator==(const OdGePoint3d& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const OdGePoint3d& p) const { return !(*this == p); }
  bool isEqualTo(const OdGePoint3d& p, double tol = 1e-10) const { return distanceTo(p) <= tol; }
};
