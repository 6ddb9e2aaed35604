// Reading a terrain's files for a map load: a big terrain takes a moment to read from disk, so it
// runs on a worker thread while the window keeps painting; user input waits until it is over.
#pragma once

#include "maps/terrain_profile.h"
#include "session/map_session.h"

namespace vostrell::app {

session::TerrainFiles ReadTerrainFilesWhilePainting(maps::Terrain terrain);

}  // namespace vostrell::app
