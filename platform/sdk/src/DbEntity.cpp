/*
 * Implements the entity base class, with its layer and colour index, and the line, circle and
 * lightweight polyline entities. Each getter first asserts that the object is open for reading and
 * each setter that it is open for writing. Setters that check their argument do so before the
 * write check. Each dwgInFields and dwgOutFields calls its base class first and then handles its
 * own fields, in the same order in both directions.
 */
#include "od/DbEntity.h"

#include <cmath>

#include "od/DbFiler.h"

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdDbEntity, OdDbObject, L"")
ODRX_DEFINE_BUILTIN_MEMBERS(OdDbLine, OdDbEntity, L"LINE")
ODRX_DEFINE_BUILTIN_MEMBERS(OdDbCircle, OdDbEntity, L"CIRCLE")
ODRX_DEFINE_BUILTIN_MEMBERS(OdDbPolyline, OdDbEntity, L"LWPOLYLINE")

OdDbEntity::OdDbEntity() : m_layer(L"0") {}

OdString OdDbEntity::layer() const {
  assertReadEnabled();
  return m_layer;
}
void OdDbEntity::setLayer(const OdString& layer) {
  assertWriteEnabled();
  m_layer = layer;
}
OdInt16 OdDbEntity::colorIndex() const {
  assertReadEnabled();
  return m_color;
}
void OdDbEntity::setColorIndex(OdInt16 index) {
  // The accepted range is 0 to 256 inclusive. Because the range is checked first, a bad index
  // raises eInvalidInput whatever the object's open state.
  if (index < 0 || index > 256) throw OdError(eInvalidInput, L"colour index");
  assertWriteEnabled();
  m_color = index;
}
OdResult OdDbEntity::dwgInFields(OdDbDwgFiler* filer) {
  OdResult r = OdDbObject::dwgInFields(filer);
  if (r != eOk) return r;
  // The layer comes before the colour, mirroring dwgOutFields.
  m_layer = filer->rdString();
  m_color = filer->rdInt16();
  return eOk;
}
void OdDbEntity::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbObject::dwgOutFields(filer);
  filer->wrString(m_layer);
  filer->wrInt16(m_color);
}

OdGePoint3d OdDbLine::startPoint() const {
  assertReadEnabled();
  return m_start;
}
void OdDbLine::setStartPoint(const OdGePoint3d& p) {
  assertWriteEnabled();
  m_start = p;
}
OdGePoint3d OdDbLine::endPoint() const {
  assertReadEnabled();
  return m_end;
}
void OdDbLine::setEndPoint(const OdGePoint3d& p) {
  assertWriteEnabled();
  m_end = p;
}
double OdDbLine::length() const {
  assertReadEnabled();
  // The straight-line distance between the two end points, which is 0 when they coincide.
  return m_start.distanceTo(m_end);
}
OdResult OdDbLine::dwgInFields(OdDbDwgFiler* filer) {
  OdResult r = OdDbEntity::dwgInFields(filer);
  if (r != eOk) return r;
  m_start = filer->rdPoint3d();
  m_end = filer->rdPoint3d();
  return eOk;
}
void OdDbLine::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbEntity::dwgOutFields(filer);
  filer->wrPoint3d(m_start);
  filer->wrPoint3d(m_end);
}

OdGePoint3d OdDbCircle::center() const {
  assertReadEnabled();
  return m_center;
}
void OdDbCircle::setCenter(const OdGePoint3d& p) {
  assertWriteEnabled();
  m_center = p;
}
double OdDbCircle::radius() const {
  assertReadEnabled();
  return m_radius;
}
void OdDbCircle::setRadius(double r) {
  // Written as a negated comparison so that NaN fails too. 0, -1 and NaN fail the first test and
  // infinity fails the second.
  if (!(r > 0.0) || !std::isfinite(r)) throw OdError(eInvalidInput, L"circle radius");
  assertWriteEnabled();
  m_radius = r;
}
OdGeVector3d OdDbCircle::normal() const {
  assertReadEnabled();
  return m_normal;
}
void OdDbCircle::setNormal(const OdGeVector3d& n) {
  // The length test rejects a zero vector and NaN components. Any other vector is stored as given,
  // without being scaled to unit length.
  if (!(n.length() > 0.0)) throw OdError(eInvalidInput, L"circle normal");
  assertWriteEnabled();
  m_normal = n;
}
OdResult OdDbCircle::dwgInFields(OdDbDwgFiler* filer) {
  OdResult r = OdDbEntity::dwgInFields(filer);
  if (r != eOk) return r;
  // Centre, radius and then normal, the same order dwgOutFields writes.
  m_center = filer->rdPoint3d();
  m_radius = filer->rdDouble();
  m_normal = filer->rdVector3d();
  return eOk;
}
void OdDbCircle::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbEntity::dwgOutFields(filer);
  filer->wrPoint3d(m_center);
  filer->wrDouble(m_radius);
  filer->wrVector3d(m_normal);
}

unsigned int OdDbPolyline::numVerts() const {
  assertReadEnabled();
  // Points and bulges are parallel arrays of equal length, and every edit changes both at the same
  // index.
  return m_points.size();
}
void OdDbPolyline::addVertexAt(unsigned int index, const OdGePoint2d& p, double bulge) {
  // An index equal to the count appends. With 3 vertices, index 3 appends and index 4 throws.
  if (index > m_points.size()) throw OdError(eInvalidInput, L"vertex index");
  assertWriteEnabled();
  m_points.insertAt(index, p);
  m_bulges.insertAt(index, bulge);
}
void OdDbPolyline::removeVertexAt(unsigned int index) {
  if (index >= m_points.size()) throw OdError(eInvalidInput, L"vertex index");
  assertWriteEnabled();
  m_points.removeAt(index);
  m_bulges.removeAt(index);
}
void OdDbPolyline::getPointAt(unsigned int index, OdGePoint2d& p) const {
  assertReadEnabled();
  p = m_points.at(index);
}
void OdDbPolyline::setPointAt(unsigned int index, const OdGePoint2d& p) {
  if (index >= m_points.size()) throw OdError(eInvalidInput, L"vertex index");
  assertWriteEnabled();
  m_points[index] = p;
}
double OdDbPolyline::getBulgeAt(unsigned int index) const {
  assertReadEnabled();
  return m_bulges.at(index);
}
void OdDbPolyline::setBulgeAt(unsigned int index, double bulge) {
  if (index >= m_points.size()) throw OdError(eInvalidInput, L"vertex index");
  assertWriteEnabled();
  m_bulges[index] = bulge;
}
bool OdDbPolyline::isClosed() const {
  assertReadEnabled();
  return m_closed;
}
void OdDbPolyline::setClosed(bool closed) {
  assertWriteEnabled();
  m_closed = closed;
}
double OdDbPolyline::elevation() const {
  assertReadEnabled();
  return m_elevation;
}
void OdDbPolyline::setElevation(double z) {
  assertWriteEnabled();
  m_elevation = z;
}
OdResult OdDbPolyline::dwgInFields(OdDbDwgFiler* filer) {
  OdResult r = OdDbEntity::dwgInFields(filer);
  if (r != eOk) return r;
  OdInt32 n = filer->rdInt32();
  // A vertex is three doubles: refuse a count the record cannot hold before reserving.
  if (n < 0 || static_cast<OdUInt64>(n) > filer->bytesLeft() / 24)
    throw OdError(eInvalidRecord, L"polyline vertex count");
  OdArray<OdGePoint2d> points;
  OdArray<double> bulges;
  for (OdInt32 i = 0; i < n; ++i) {
    points.append(filer->rdPoint2d());
    bulges.append(filer->rdDouble());
  }
  // The closed flag and the elevation follow the vertices.
  m_closed = filer->rdBool();
  m_elevation = filer->rdDouble();
  // Both arrays are replaced only after everything has been read, so a read that throws leaves the
  // polyline as it was.
  m_points = points;
  m_bulges = bulges;
  return eOk;
}
void OdDbPolyline::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbEntity::dwgOutFields(filer);
  filer->wrInt32(static_cast<OdInt32>(m_points.size()));
  for (unsigned int i = 0; i < m_points.size(); ++i) {
    filer->wrPoint2d(m_points[i]);
    filer->wrDouble(m_bulges[i]);
  }
  filer->wrBool(m_closed);
  filer->wrDouble(m_elevation);
}
