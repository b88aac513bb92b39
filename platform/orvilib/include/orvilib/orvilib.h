#pragma once

// Everything of the domain library.

#include "orvilib/Composition.h"
#include "orvilib/Criteria.h"
#include "orvilib/Exception.h"
#include "orvilib/IdMapping.h"
#include "orvilib/Library.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/MemFs.h"
#include "orvilib/Merge.h"
#include "orvilib/Object.h"
#include "orvilib/Profile.h"
#include "orvilib/ProfileScale.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/Session.h"
#include "orvilib/Types.h"
#include "orvilib/Xml.h"
#include "orvilib/memvfs.h"
