#pragma once
#include "od/DbObject.h"
#include "od/GeValues.h"
#include "od/OdArray.h"
#include "od/OdString.h"

// A drawing entity: an object with a layer name and a colour index that lives in model space
// (OdDbBlockTableRecord). Getters need read access, setters write access.
class ODSDK_API OdDbEntity : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbEntity);
  OdDbObjectId blockId() const { return ownerId(); }
  OdString layer() const;
  void setLayer(const OdString& layer);
  // 0 ByBlock, 1..255 palette colours, 256 ByLayer (default).
  OdInt16 colorIndex() const;
  void setColorIndex(OdInt16 index);

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbEntity();

 private:
  OdString m_layer;
  OdInt16 m_color = 256;
};
typedef OdSmartPtr<OdDbEntity> OdDbEntityPtr;

class ODSDK_API OdDbLine : public OdDbEntity {
 public:
  ODRX_DECLARE_MEMBERS(OdDbLine);
  OdGePoint3d startPoint() const;
  void setStartPoint(const OdGePoint3d& p);
  OdGePoint3d endPoint() const;
  void setEndPoint(const OdGePoint3d& p);
  double length() const;

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbLine() = default;

 private:
  OdGePoint3d m_start, m_end;
};
typedef OdSmartPtr<OdDbLine> OdDbLinePtr;

class ODSDK_API OdDbCircle : public OdDbEntity {
 public:
  ODRX_DECLARE_MEMBERS(OdDbCircle);
  OdGePoint3d center() const;
  void setCenter(const OdGePoint3d& p);
  double radius() const;
  // OdError eInvalidInput unless the radius is a positive finite number.
  void setRadius(double r);
  OdGeVector3d normal() const;
  void setNormal(const OdGeVector3d& n);

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbCircle() = default;

 private:
  OdGePoint3d m_center;
  double m_radius = 1.0;
  OdGeVector3d m_normal{0.0, 0.0, 1.0};
};
typedef OdSmartPtr<OdDbCircle> OdDbCirclePtr;

// A 2D polyline of vertices with bulges (0 straight), at an elevation, open or closed.
// Vertex indices out of range raise OdError eInvalidInput.
class ODSDK_API OdDbPolyline : public OdDbEntity {
 public:
  ODRX_DECLARE_MEMBERS(OdDbPolyline);
  unsigned int numVerts() const;
  // index may be numVerts() (append).
  void addVertexAt(unsigned int index, const OdGePoint2d& p, double bulge = 0.0);
  void removeVertexAt(unsigned int index);
  void getPointAt(unsigned int index, OdGePoint2d& p) const;
  void setPointAt(unsigned int index, const OdGePoint2d& p);
  double getBulgeAt(unsigned int index) const;
  void setBulgeAt(unsigned int index, double bulge);
  bool isClosed() const;
  void setClosed(bool closed);
  double elevation() const;
  void setElevation(double z);

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbPolyline() = default;

 private:
  OdArray<OdGePoint2d> m_points;
  OdArray<double> m_bulges;
  bool m_closed = false;
  double m_elevation = 0.0;
};
typedef OdSmartPtr<OdDbPolyline> OdDbPolylinePtr;
