/*
 * Draws map tiles on a worker thread and hands them back as PNG bytes. TileRenderer stays on its
 * creator's thread and queues calls; TileWorker owns the scene, the GL context and the framebuffer
 * and runs Load and Render one after another on its own thread. Two atomics pass between them
 * outside the queue: the newest generation, which lets outdated work be skipped, and the usable
 * flag. A terrain has to be loaded before jobs of its generation can be drawn; a job that Render
 * turns away is answered with empty bytes.
 */
#include "web/tile_renderer.h"

#include <QBuffer>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <atomic>
#include <sstream>

#include "maps/map_readers.h"
#include "view/gl/scene_renderer.h"
#include "view/scene.h"
#include "view/terrain_scene.h"

namespace vostrell::web {

class TileWorker : public QObject {
  Q_OBJECT
 public:
  explicit TileWorker(QOffscreenSurface* surface) : surface_(surface) {}
  ~TileWorker() override { Shutdown(); }

  // Written by the owner's thread and read here: it overtakes the queue, so old calls still
  // waiting are recognised as outdated.
  std::atomic<std::uint32_t> latestGeneration{0};
  std::atomic<bool> usable{true};

 public slots:
  void Load(const vostrell::web::TerrainBytes& bytes) {
    if (bytes.generation != latestGeneration.load()) return;
    scene_ = std::make_unique<view::Scene>();
    state_ = {};
    markers_ = {};
    // Set before reading, so a load that stops halfway still accepts jobs and shows the part it
    // has.
    generation_ = bytes.generation;
    builtLanguage_ = bytes.buildLanguage;
    terrain_ = bytes.terrain;
    shownLanguage_ = bytes.buildLanguage;
    const maps::TerrainProfile& profile = maps::ProfileOf(bytes.terrain);
    view::Scene& scene = *scene_;
    scene.mapLight.SetLinearAttenuation(profile.iconLightAttenuation);
    scene.SetBackground({profile.loadBackground.r, profile.loadBackground.g, profile.loadBackground.b});
    if (profile.offsetsBeforeRead) {
      state_.mapOffsetX = profile.offsetX;
      state_.mapOffsetY = profile.offsetY;
    }
    // The same readers in the same order as the window's load, stopping where it stopped.
    std::ostringstream ignored;
    try {
      if (!bytes.mapRead[0]) return;
      view::ReadPolygonsFromBytes(bytes.terrain, bytes.mapBytes[0], scene, state_);
      if (!bytes.mapRead[1]) return;
      view::ReadPolylinesFromBytes(bytes.terrain, bytes.mapBytes[1], scene, state_);
      if (!bytes.mapRead[2]) return;
      view::ReadLabelsFromBytes(bytes.terrain, bytes.mapBytes[2], scene, state_,
                                static_cast<std::uint8_t>(bytes.buildLanguage), ignored);
      view::LoadMarkersFromBytes(bytes.markerBytes.value_or(std::string()), scene, markers_,
                                 state_.mapOffsetX, state_.mapOffsetY, bytes.buildScale);
    } catch (const std::exception&) {
      // The window's load stopped at the same place with the same error: what was read stays.
    }
  }

  void Render(const vostrell::web::TileJob& job) {
    // A job must match both the newest load asked for and the one in scene_; they differ while a
    // Load is still queued.
    if (job.generation != latestGeneration.load() || job.generation != generation_ || !scene_) {
      emit Ready(job.id, QByteArray());
      return;
    }
    if (!MakeCurrent()) {
      emit Ready(job.id, QByteArray());
      return;
    }
    ShowLanguage(job.language);
    ApplyScale(job.scale, *scene_, markers_);
    scene_->camera.SetXY(static_cast<float>(job.cameraX), static_cast<float>(job.cameraY));
    framebuffer_->bind();
    renderer_.Render(*scene_, kTileSize, kTileSize, 1.0);
    // GL's first row is the bottom one; `true` flips the image upright.
    const QImage picture = framebuffer_->toImage(true).convertToFormat(QImage::Format_RGB888);
    framebuffer_->release();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG", 1);
    emit Ready(job.id, png);
  }

 signals:
  void Ready(quint64 id, QByteArray png);

 private:
  bool MakeCurrent() {
    // Made on the first tile rather than in the constructor, which runs on the owner's thread,
    // while the context is used on this one.
    if (!context_) {
      context_ = std::make_unique<QOpenGLContext>();
      context_->setFormat(surface_->requestedFormat());
      if (!context_->create() || !context_->makeCurrent(surface_)) {
        usable = false;
        return false;
      }
      const QSurfaceFormat format = context_->format();
      if (context_->isOpenGLES() ||
          std::pair(format.majorVersion(), format.minorVersion()) < std::pair(3, 3)) {
        usable = false;
      }
      QOpenGLFramebufferObjectFormat fboFormat;
      fboFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
      framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(kTileSize, kTileSize, fboFormat);
      // Every tile is drawn once: the renderer's offscreen copy of the map would only cost time.
      renderer_.SetMapLayerCache(false);
      renderer_.Initialize();
      return true;
    }
    return context_->makeCurrent(surface_);
  }

  // The two-language terrain's labels come in pairs, one shown per language, as the window
  // switches them.
  void ShowLanguage(int language) {
    // The loop flips visibility instead of setting it, so it may run only when the language really
    // changes; a second run would bring the old one back.
    if (language == shownLanguage_ || terrain_ != maps::Terrain::Caucasus) return;
    view::SceneObject& labels = scene_->mapLabels;
    const auto count = static_cast<std::size_t>(std::max<int>(0, state_.mapLabelCount));
    for (std::size_t i = 0; i < count && i < labels.ChildCount(); ++i)
      labels.Child(i).SetVisible(!labels.Child(i).Visible());
    shownLanguage_ = language;
  }

  void Shutdown() {
    // The framebuffer and the renderer's GL objects can only be freed while their context is
    // current.
    if (context_ && context_->makeCurrent(surface_)) {
      renderer_.Release();
      framebuffer_.reset();
      context_->doneCurrent();
    }
    context_.reset();
  }

  QOffscreenSurface* surface_;
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
  view::SceneRenderer renderer_;
  std::unique_ptr<view::Scene> scene_;
  maps::MapState state_;
  view::MarkerTables markers_;
  std::uint32_t generation_ = 0;
  int builtLanguage_ = 0, shownLanguage_ = 0;
  maps::Terrain terrain_ = maps::Terrain::Caucasus;
};

TileRenderer::TileRenderer(QObject* parent)
    : QObject(parent), surface_(std::make_unique<QOffscreenSurface>()) {
  // Queued calls by name copy their arguments, for which Qt must know both types.
  qRegisterMetaType<vostrell::web::TileJob>("vostrell::web::TileJob");
  qRegisterMetaType<vostrell::web::TerrainBytes>("vostrell::web::TerrainBytes");
  surface_->setFormat(QSurfaceFormat::defaultFormat());
  // Created here because some platforms allow an offscreen surface to be made only on the GUI
  // thread.
  surface_->create();
  worker_ = new TileWorker(surface_.get());
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(worker_, &TileWorker::Ready, this, &TileRenderer::TileReady, Qt::QueuedConnection);
  thread_.setObjectName(QStringLiteral("web tiles"));
  thread_.start();
}

TileRenderer::~TileRenderer() {
  // Jobs still queued now fail the generation check and are not drawn, so they do not hold up the
  // wait below.
  worker_->latestGeneration = 0xFFFFFFFFu;
  thread_.quit();
  // The worker uses surface_, so its thread has to be over before the members go.
  thread_.wait();
}

void TileRenderer::LoadTerrain(TerrainBytes bytes) {
  // Set before the call is queued: jobs of the old terrain that are ahead of Load are then turned
  // away without being drawn.
  worker_->latestGeneration = bytes.generation;
  QMetaObject::invokeMethod(worker_, "Load", Qt::QueuedConnection, Q_ARG(vostrell::web::TerrainBytes, bytes));
}

void TileRenderer::Render(const TileJob& job) {
  QMetaObject::invokeMethod(worker_, "Render", Qt::QueuedConnection, Q_ARG(vostrell::web::TileJob, job));
}

bool TileRenderer::Usable() const { return worker_->usable.load(); }

}  // namespace vostrell::web

#include "tile_renderer.moc"
