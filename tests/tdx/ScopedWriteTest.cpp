/*
 * Checks ScopedWrite, which gives write access to a database object for one scope. An object open
 * for read is upgraded, then put back to read, and its modification is reported only when the
 * scope ends. An id is opened for write and closed again, while an object already open for write,
 * or one outside any database, is only held. Each test attaches an Events reactor to count the
 * notifications.
 */
#include <gtest/gtest.h>

#include "TdxTestSupport.h"
#include "tdx/ScopedWrite.h"

using tdx::ScopedWrite;
using tdxtest::Drawing;

namespace {

// Counts modification and close notifications, so the tests can see when ScopedWrite gives up its
// write access.
class Events : public OdDbObjectReactor {
 public:
  int modifications = 0;
  int closes = 0;
  void modified(const OdDbObject*) override { ++modifications; }
  void objectClosed(const OdDbObjectId&) override { ++closes; }
};

// A real edit is needed to get a modified notification, and the cast requires the object to be a
// line.
void change(OdDbObject* obj) { static_cast<OdDbLine*>(obj)->setStartPoint(OdGePoint3d(1, 2, 3)); }

TEST(ScopedWriteTest, ReaderGetsItsReadAccessBackWithTheChangeReported) {
  OdStaticRxObject<Events> events;
  Drawing d = Drawing::make();
  d.line()->addReactor(&events);
  OdDbObjectPtr reader = d.line(OdDb::kForRead);
  {
    ScopedWrite w(reader.get());
    EXPECT_TRUE(reader->isWriteEnabled());
    change(w.object());
    EXPECT_EQ(events.modifications, 0) << "reported while still open for write";
  }
  EXPECT_EQ(events.modifications, 1);
  EXPECT_TRUE(reader->isReadEnabled());
  EXPECT_FALSE(reader->isWriteEnabled());
}

TEST(ScopedWriteTest, ClosedObjectIsOpenedAndClosedAgain) {
  OdStaticRxObject<Events> events;
  Drawing d = Drawing::make();
  d.line()->addReactor(&events);
  // The count is taken before the scope, so only the close that ScopedWrite causes is measured.
  const int closedBefore = events.closes;
  {
    ScopedWrite w(d.lineId);
    EXPECT_TRUE(w->isWriteEnabled());
    change(w.object());
  }
  EXPECT_EQ(events.modifications, 1);
  EXPECT_EQ(events.closes, closedBefore + 1);
  EXPECT_EQ(d.line(OdDb::kForRead)->openMode(), OdDb::kForRead) << "nobody kept it open";
}

TEST(ScopedWriteTest, WriterAndLooseObjectsAreOnlyHeld) {
  OdStaticRxObject<Events> events;
  Drawing d = Drawing::make();
  d.line()->addReactor(&events);
  OdDbObjectPtr writer = d.line(OdDb::kForWrite);
  {
    ScopedWrite w(writer.get());
    change(w.object());
  }
  EXPECT_TRUE(writer->isWriteEnabled()) << "a writer was downgraded";
  // No notification yet, because the outer writer still holds the object open for write.
  EXPECT_EQ(events.modifications, 0);

  OdDbLinePtr loose = OdDbLine::createObject();
  ScopedWrite w(loose.get());
  EXPECT_TRUE(loose->isWriteEnabled());
}

TEST(ScopedWriteTest, RefusesWhatCannotBeOpened) {
  // A null pointer, a null id and an erased object each throw OdError instead of giving a guard.
  EXPECT_THROW(ScopedWrite{static_cast<OdDbObject*>(nullptr)}, OdError);
  EXPECT_THROW(ScopedWrite{OdDbObjectId()}, OdError);
  Drawing d = Drawing::make();
  d.line()->erase();
  EXPECT_THROW(ScopedWrite{d.lineId}, OdError);
}

}  // namespace
