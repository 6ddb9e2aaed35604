/*
 * Polls a worker's future and handles window events between polls, then returns the files or
 * rethrows the worker's exception.
 */
#include "app/terrain_reading.h"

#include <QCoreApplication>
#include <chrono>
#include <future>

namespace vostrell::app {

session::TerrainFiles ReadTerrainFilesWhilePainting(maps::Terrain terrain) {
  // A deferred task would never report ready and the loop would not end, hence the explicit async
  // policy.
  auto reading = std::async(std::launch::async, session::ReadTerrainFiles, terrain);
  while (reading.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  return reading.get();
}

}  // namespace vostrell::app
