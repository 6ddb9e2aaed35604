#include "app/tform1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <climits>
#include <cstdio>
#include <future>
#include <iostream>

#include "app/menu_captions.h"
#include "app/platform.h"
#include "app/window_icon.h"
#include "base/numbers.h"
#include "base/user_error.h"
#include "maps/map_format.h"
#include "maps/terrain_profile.h"
#include "view/gl/scene_viewer.h"
#include "view/hover_info.h"
#include "view/picking.h"

namespace vostrell::app {
namespace {

const QEvent::Type kTelemetryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr int kClientWidth = 813;
constexpr int kDesignClientHeight = 415;
constexpr int kOuterHeight = 613;

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A language value other than 0 and 1 picks the Russian texts, as the menu's design state does.
int LanguageIndex(std::uint8_t uiLanguage) { return uiLanguage == 0 ? 0 : 1; }

// The three map files read from disk ahead of the load sequence, each as plain bytes or the error
// its reader raises at its place in the sequence.
struct MapFiles {
  std::string bytes[3];
  std::exception_ptr error[3];
};

MapFiles ReadMapFiles(maps::Terrain terrain, std::uint8_t shift) {
  MapFiles files;
  const std::string_view names[3] = {maps::kPolygonFileName, maps::kPolylineFileName, maps::kLabelFileName};
  for (int i = 0; i < 3; ++i) {
    try {
      files.bytes[i] = maps::UnscrambleMapFile(maps::TerrainFilePath(terrain, names[i]), shift);
    } catch (...) {
      files.error[i] = std::current_exception();
    }
  }
  return files;
}

}  // namespace

std::filesystem::path DefaultSettingsFile() { return SettingsPathFor(platform::ExecutablePath()); }

TForm1::TForm1(Options options, QWidget* parent)
    : QMainWindow(parent),
      IdUDPServer1([this] { QCoreApplication::postEvent(this, new QEvent(kTelemetryEvent)); }),
      options_(std::move(options)) {
  instance_ = this;
  BuildComponents();
  FormCreate();
  // A close asked for during start-up (a signal while a message box was up) runs once the event
  // loop does.
  if (closePending_) QTimer::singleShot(0, this, [this] { RunPendingClose(); });
}

TForm1::~TForm1() {
  if (instance_ == this) instance_ = nullptr;
  IdUDPServer1.Deactivate();
}

void TForm1::BuildComponents() {
  setWindowTitle(QStringLiteral("Vostrell"));
  setWindowIcon(QIcon(QPixmap::fromImage(DrawWindowIcon())));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setAttribute(Qt::WA_DeleteOnClose, false);

  if (view::SceneViewer::Supported()) {
    GLSceneViewer1 = new view::SceneViewer(Scene1, this);
    GLSceneViewer1->SetOverlay([this](view::OverlayPainter& p) { GLDirectOpenGL1Render(p); });
    GLSceneViewer1->onMouseDown = [this](Qt::MouseButton, int x, int y) { GLSceneViewer1MouseDown(x, y); };
    GLSceneViewer1->onMouseMove = [this](int x, int y) { GLSceneViewer1MouseMove(x, y); };
    GLSceneViewer1->onMouseUp = [this](Qt::MouseButton, int, int) { GLSceneViewer1MouseUp(); };
    GLSceneViewer1->onDoubleClick = [this] { GLSceneViewer1DblClick(); };
    viewArea = GLSceneViewer1;
  } else {
    // Without GL (tests on the offscreen platform) a plain widget holds the client area.
    viewArea = new QWidget(this);
    viewArea->setAutoFillBackground(true);
  }
  viewArea->setMouseTracking(true);
  setCentralWidget(viewArea);
  BuildMenu();

  Panel1 = new QFrame(viewArea);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setAutoFillBackground(true);
  // The panel lies over the map view: presses, drags and double-clicks on it stay with the panel.
  Panel1->setAttribute(Qt::WA_NoMousePropagation, true);
  Panel1->setGeometry(0, 0, 201, 89);
  QFont panelFont(QStringLiteral("Tahoma"));
  panelFont.setPixelSize(11);
  Panel1->setFont(panelFont);
  SpinEdit1 = new QSpinBox(Panel1);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  // The field exists before start-up fixes the number format: give it the fixed one now, so it
  // never shows the user's own digits or minus sign.
  SpinEdit1->setLocale(QLocale::c());
  SpinEdit1->setGeometry(40, 16, 121, 22);
  SpinEdit1->setRange(INT_MIN, INT_MAX);  // the field itself has no limits
  SpinEdit1->setSingleStep(1);
  SpinEdit1->setValue(6025);
  Button1 = new QPushButton(QStringLiteral("RESET"), Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(40, 44, 121, 25);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Panel1->hide();

  // The design size: client area 813 x 415 until start-up sets the outer height.
  resize(kClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());
}

void TForm1::BuildMenu() {
  std::map<std::string_view, QMenu*> menus;
  const std::map<std::string_view, void (TForm1::*)()> handlers = {
      {"EN1", &TForm1::EN1Click}, {"RU1", &TForm1::RU1Click}, {"N4", &TForm1::N4Click},
      {"N14", &TForm1::N14Click}, {"N16", &TForm1::N16Click}, {"N17", &TForm1::N17Click},
      {"N5", &TForm1::N5Click},   {"N6", &TForm1::N6Click},   {"N7", &TForm1::N7Click},
      {"N8", &TForm1::N8Click},   {"N10", &TForm1::N10Click}, {"x11", &TForm1::x11Click},
      {"x21", &TForm1::x21Click}, {"x31", &TForm1::x31Click}, {"N11", &TForm1::N11Click},
      {"N12", &TForm1::N12Click}};
  for (const MenuItemDef& def : kMenuTree) {
    QMenu* parentMenu = def.parent.empty() ? nullptr : menus.at(def.parent);
    QAction* action = nullptr;
    if (def.kind == MenuKind::Submenu) {
      QMenu* menu = parentMenu ? parentMenu->addMenu(Utf8(def.design)) : menuBar()->addMenu(Utf8(def.design));
      menus[def.name] = menu;
      action = menu->menuAction();
    } else if (def.kind == MenuKind::Separator) {
      action = parentMenu->addSeparator();
    } else {
      action = parentMenu ? parentMenu->addAction(Utf8(def.design)) : menuBar()->addAction(Utf8(def.design));
      const auto handler = handlers.at(def.name);
      connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    action->setObjectName(Utf8(def.name));
    // No item has a shortcut or an accelerator letter.
    action->setShortcut(QKeySequence());
    action->setIconVisibleInMenu(false);
    items_[std::string(def.name)] = action;
    if (def.designMarked) SetMark(def.name, true, true);
  }
  // TRACK shows a radio-style bullet when on: a one-item group that may be empty.
  auto* trackGroup = new QActionGroup(this);
  trackGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  QAction* track = Item("N10");
  track->setCheckable(true);
  trackGroup->addAction(track);
  // The menu changes marks itself; a click must not toggle a check box behind its back.
  for (const char* name : {"EN1", "RU1", "N5", "N6", "N7", "N8", "N10", "x11", "x21", "x31", "N16", "N17"}) {
    QAction* a = Item(name);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, a] { a->setChecked(a->property("marked").toBool()); });
  }
}

QAction* TForm1::Item(std::string_view name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void TForm1::SetMark(std::string_view name, bool marked, bool isDefault) {
  QAction* a = Item(name);
  a->setCheckable(true);
  a->setProperty("marked", marked);
  a->setChecked(marked);
  QFont f = a->font();
  f.setBold(isDefault);
  a->setFont(f);
  a->setProperty("default", isDefault);
}

int TForm1::ViewHeight() const { return viewArea->height(); }
int TForm1::ViewWidth() const { return viewArea->width(); }

void TForm1::Redraw() {
  if (GLSceneViewer1) GLSceneViewer1->update();
}

void TForm1::FormCreate() {
  try {
    MapDataKey = maps::BuildMapDataKey();                     // 1
    PanState = PanStates::Idle;                               // 2
    QLocale::setDefault(QLocale::c());                        // 3: "." in every number shown or read
    BringToFront();                                           // 4
    platform::SetDesktopOwner(this);                          // 5
    ViewScale = 1.0f;                                         // 6
    SetOuterHeight(kOuterHeight);                             // 7
    LoadUnitTypeTable(UnitTypeTable, telemetry::UnitTypeFilePath());  // 8
    std::optional<std::string> senders;                       // 9
    RemoveStraySettingsTemporaries(options_.settingsFile);
    settings = ReadSettings(options_.settingsFile, &senders);
    settingsRead_ = true;
    if (senders) {
      telemetry::SenderFilter filter;
      filter.SetAllowed(*senders);
      IdUDPServer1.SetSenderFilter(filter);
    }
    if (settings.UiLanguage <= 1) ApplyCaptionSet(settings.UiLanguage);  // 10
    switch (settings.ViewFilter) {                                       // 11
      case 0: N5Click(); break;
      case 1: N7Click(); break;
      case 2: N6Click(); break;
      case 3: N8Click(); break;
      default: break;
    }
    SpinEdit1->setValue(settings.UdpPort);                    // 12
    IdUDPServer1.Activate(settings.UdpPort);
    std::printf("Vostrell: telemetry on UDP port %u, receive buffer %d bytes (asked for %d)\n",
                static_cast<unsigned>(IdUDPServer1.BoundPort()), IdUDPServer1.GrantedReceiveBuffer(),
                telemetry::UdpListener::kReceiveBufferRequest);
    std::fflush(stdout);
    if (settings.TrackOwn == 1) SetMark("N10", true, false);  // 13
  } catch (const base::UserError& e) {
    ShowError(QString::fromStdString(e.what()));
  }
  startupEnded_ = true;
}

void TForm1::FormResize() {
  if (!startupEnded_ || StartupDone || loading_ || closePending_) return;
  if (settings.MapIndex == 0) {
    if (!LoadMap(maps::Terrain::Caucasus)) return;  // the next resize tries again
  } else if (settings.MapIndex == 1) {
    if (!LoadMap(maps::Terrain::Nttr)) return;
  }
  switch (settings.IconScale) {
    case 1: x11Click(); break;
    case 2: x21Click(); break;
    case 3: x31Click(); break;
    default: break;
  }
  StartupDone = true;
}

bool TForm1::FormClose() {
  const bool wasListening = IdUDPServer1.Active();
  const std::uint16_t port = IdUDPServer1.BoundPort();
  if (wasListening) IdUDPServer1.Deactivate();
  if (settingsRead_) {
    try {
      WriteSettings(options_.settingsFile, settings);
    } catch (const base::UserError& e) {
      if (closeBySignal_) {
        // Nobody may be at the screen (a logout, a terminal's Ctrl+C): report and end anyway.
        std::fprintf(stderr, "Vostrell: %s\n", e.what());
        std::fflush(stderr);
        QCoreApplication::exit(1);
        return false;
      }
      // The window stays open, so it keeps showing the picture on the port it had.
      if (wasListening) {
        try {
          IdUDPServer1.Activate(port);
        } catch (const base::UserError& again) {
          std::fprintf(stderr, "Vostrell: %s\n", again.what());
        }
      }
      ShowError(QString::fromStdString(e.what()));
      return false;
    }
  }
  return true;
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (startupEnded_) resizeHandled_ = true;
  FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame is known once the window is shown; the outer height includes it.
  if (outerHeight_ > 0 && frameGeometry().height() != outerHeight_) {
    QTimer::singleShot(0, this, [this] { SetOuterHeight(outerHeight_); });
  }
  // A platform that delivers no resize at the first showing must still get the first-resize work;
  // where a resize did come, it has done that work (or shown its error) already.
  QTimer::singleShot(0, this, [this] {
    if (!resizeHandled_) FormResize();
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (loading_ || modalDepth_ > 0) {
    // The close runs when the load or the message box has ended.
    closePending_ = true;
    event->ignore();
    return;
  }
  closePending_ = false;
  if (FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm1::CloseBySignal() {
  closeBySignal_ = true;
  closePending_ = true;
  if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(QDialog::Rejected);
  if (!loading_ && modalDepth_ == 0 && startupEnded_) QTimer::singleShot(0, this, [this] { RunPendingClose(); });
}

void TForm1::RunPendingClose() {
  if (closePending_ && !loading_ && modalDepth_ == 0) close();
}

void TForm1::SetOuterHeight(int height) {
  outerHeight_ = height;
  const int frameExtra = frameGeometry().height() - geometry().height();
  resize(width(), height - frameExtra);
}

void TForm1::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TForm1::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Vostrell"), text, QMessageBox::Ok, this);
  ++modalDepth_;
  box.exec();
  --modalDepth_;
  if (closePending_ && modalDepth_ == 0 && startupEnded_)
    QTimer::singleShot(0, this, [this] { RunPendingClose(); });
}

// ---- telemetry ----

void TForm1::customEvent(QEvent* event) {
  if (event->type() == kTelemetryEvent) {
    // A map load handles waiting telemetry when it is done.
    if (loading_) {
      telemetryDeferred_ = true;
    } else {
      DrainTelemetry();
    }
    return;
  }
  QMainWindow::customEvent(event);
}

void TForm1::DrainTelemetry() {
  IdUDPServer1.TakePending(batch_);
  for (std::size_t i = 0; i < batch_.Count(); ++i) {
    // A close in progress has stopped the listener: what is left is not handled any more.
    if (!IdUDPServer1.Active()) break;
    IdUDPServer1UDPRead(batch_.At(i));
  }
}

void TForm1::IdUDPServer1UDPRead(std::string_view text) {
  using telemetry::DatagramKind;
  switch (telemetry::ClassifyDatagram(text)) {
    case DatagramKind::Reset:
      HideAllUnits(UnitSprites);
      Frame.FrameUnitCount = 0;
      N14Click();
      Frame.Clear();
      Redraw();
      break;
    case DatagramKind::EndOfFrame:
      if (Frame.FrameUnitCount > 0) UpdateUnitPicture();
      Frame.Clear();
      break;
    case DatagramKind::UnitRecord:
      Frame.AddUnitDatagram(text, {mapState.MapOffsetX, mapState.MapOffsetY, ViewScale});
      break;
  }
}

void TForm1::UpdateUnitPicture() {
  // Before the first map load there are no icons: the frame is dropped.
  if (!UnitSprites.Exists()) return;
  view::UpdateUnitPicture(Frame.FrameUnits, settings.ViewFilter, UnitTypeTable, UnitSprites);
  const view::SceneObject& own = *UnitSprites.sprites[view::kOwnSlot];
  view::AdvanceRoute(Scene1, route, own, ViewScale);
  Redraw();
  if (settings.TrackOwn == 1) view::CentreOnOwnUnit(Scene1, own, ViewWidth(), ViewHeight());
  emit FrameCompleted();
}

// ---- menu commands ----

void TForm1::ApplyCaptionSet(int language) {
  SetMark(language == 0 ? "RU1" : "EN1", false, false);
  SetMark(language == 0 ? "EN1" : "RU1", true, true);
  for (const CaptionPair& c : kCaptionSets) Item(c.name)->setText(Utf8(language == 0 ? c.english : c.russian));
}

void TForm1::LanguageCommand(int language) {
  const bool changed = settings.UiLanguage != language;
  settings.UiLanguage = static_cast<std::uint8_t>(language);
  ApplyCaptionSet(language);
  if (changed && settings.MapIndex == 0) {
    view::SceneObject& labels = Scene1.mapLabels;
    const auto count = static_cast<std::size_t>(std::max<int>(0, mapState.MapLabelCount));
    for (std::size_t i = 0; i < count && i < labels.ChildCount(); ++i)
      labels.Child(i).SetVisible(!labels.Child(i).Visible());
    Redraw();
  }
}

void TForm1::EN1Click() { LanguageCommand(0); }
void TForm1::RU1Click() { LanguageCommand(1); }

void TForm1::ViewFilterCommand(std::uint8_t value) {
  settings.ViewFilter = value;
  static constexpr const char* kItems[] = {"N5", "N7", "N6", "N8"};  // by value
  for (std::uint8_t v = 0; v < 4; ++v) SetMark(kItems[v], v == value, v == value);
}

void TForm1::N5Click() { ViewFilterCommand(0); }
void TForm1::N7Click() { ViewFilterCommand(1); }
void TForm1::N6Click() { ViewFilterCommand(2); }
void TForm1::N8Click() { ViewFilterCommand(3); }

void TForm1::N10Click() {
  const bool marked = Item("N10")->property("marked").toBool();
  SetMark("N10", !marked, false);
  settings.TrackOwn = marked ? 0 : 1;
}

void TForm1::IconSizeCommand(std::uint8_t scale) {
  static constexpr const char* kItems[] = {"x11", "x21", "x31"};
  for (std::uint8_t s = 1; s <= 3; ++s) SetMark(kItems[s - 1], s == scale, s == scale);
  settings.IconScale = scale;
  view::SetUnitIconSize(UnitSprites, view::IconEdge(scale, settings.IconBaseSize));
  Redraw();
}

void TForm1::x11Click() { IconSizeCommand(1); }
void TForm1::x21Click() { IconSizeCommand(2); }
void TForm1::x31Click() { IconSizeCommand(3); }

void TForm1::N4Click() { Panel1->show(); }

void TForm1::Button1Click() {
  // The field holds an integer; a cleared field reads as 0.
  const auto value = base::ParseInt32(SpinEdit1->cleanText().toStdString());
  settings.UdpPort = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value.value_or(0)) & 0xFFFF);
  Panel1->hide();
}

void TForm1::N14Click() {
  view::ClearRoute(Scene1, route);
  Redraw();
}

void TForm1::N16Click() { LoadMap(maps::Terrain::Nttr); }
void TForm1::N17Click() { LoadMap(maps::Terrain::Caucasus); }

// ---- zoom ----

view::ZoomTargets TForm1::ZoomTargetsNow() {
  return {Scene1, ViewScale,
          std::span<view::SceneObject* const>(markers.MarkerSprites.data(), markers.MarkerCount)};
}

void TForm1::ZoomIn() {
  view::ZoomIn(ZoomTargetsNow());
  Redraw();
}

void TForm1::ZoomOut() {
  view::ZoomOut(ZoomTargetsNow());
  Redraw();
}

void TForm1::N11Click() { ZoomOut(); }
void TForm1::N12Click() { ZoomIn(); }
void TForm1::FormMouseWheelUp() { ZoomIn(); }
void TForm1::FormMouseWheelDown() { ZoomOut(); }

void TForm1::wheelEvent(QWheelEvent* event) {
  // One step per notch (120 units); finer wheels add up to whole notches. With Alt held some
  // platforms turn the wheel into a horizontal one: it zooms all the same.
  int delta = event->angleDelta().y();
  if (delta == 0 && (event->modifiers() & Qt::AltModifier)) delta = event->angleDelta().x();
  wheelRemainder_ += delta;
  while (wheelRemainder_ >= 120) {
    wheelRemainder_ -= 120;
    FormMouseWheelUp();
  }
  while (wheelRemainder_ <= -120) {
    wheelRemainder_ += 120;
    FormMouseWheelDown();
  }
  event->accept();
}

void TForm1::GLDirectOpenGL1Render(view::OverlayPainter& painter) {
  const float h = static_cast<float>(painter.Height());
  const view::Colour black{0, 0, 0, 1};
  const std::string scale = view::ScaleText(ViewScale) + " km";
  painter.Text(30, h - 23, std::u16string(scale.begin(), scale.end()), black);
  const std::string count = "NObjects: " + std::to_string(Frame.FrameUnitCount);
  painter.Text(120, h - 23, std::u16string(count.begin(), count.end()), black);
  painter.Polyline({{5, h - 10}, {5, h - 5}, {105, h - 5}, {105, h - 10}}, 2, black);
}

// ---- map loading ----

bool TForm1::LoadMap(maps::Terrain terrain) {
  setWindowTitle(QStringLiteral("Vostrell  LOADING MAP..."));  // 1
  loading_ = true;
  // Reading a big terrain from disk takes a moment: it runs on a worker thread while the window
  // keeps painting. User input and telemetry wait until the load is over.
  auto reading = std::async(std::launch::async, ReadMapFiles, terrain, maps::BuildShift());
  while (reading.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  MapFiles files = reading.get();

  bool ok = true;
  try {
    Frame.Clear();  // 2
    const bool caucasus = terrain == maps::Terrain::Caucasus;
    SetMark("N17", caucasus, Item("N17")->property("default").toBool());  // 3
    SetMark("N16", !caucasus, Item("N16")->property("default").toBool());
    settings.MapIndex = caucasus ? 0 : 1;                                   // 4
    Scene1.mapLight.SetLinearAttenuation(caucasus ? 0.00001f : 1.0f);  // 5
    view::ResetZoom(ZoomTargetsNow());                                      // 6
    Scene1.camera.SetXY(0, 0);                                         // 7
    for (view::SceneObject* mesh : {&Scene1.areaMesh1, &Scene1.areaMesh2, &Scene1.areaMesh3,
                                    &Scene1.waterMesh, &Scene1.cityMesh})
      mesh->ClearVertices();  // 8
    Scene1.mapLines.DeleteChildren();  // 9
    Scene1.routeLine.DeleteChildren();
    Scene1.iconSprites.DeleteChildren();
    Scene1.mapLabels.DeleteChildren();
    UnitSprites.sprites.clear();
    markers.MarkerCount = 0;
    markers.MarkerSprites.fill(nullptr);
    pickedObject = nullptr;
    // The new pool comes right away rather than after the map files: a load that fails on a
    // broken file then still shows the units. It stays the first children of iconSprites.
    view::MakeUnitPool(Scene1, UnitSprites, view::IconEdge(settings.IconScale, settings.IconBaseSize));
    N14Click();                                                             // 10
    Scene1.SetBackground(caucasus ? view::Scene::Rgb8{17, 136, 255} : view::Scene::Rgb8{198, 158, 96});  // 11
    // 12: the readers, on the bytes read ahead; a file that could not be read fails here.
    const maps::TerrainProfile& profile = maps::ProfileOf(terrain);
    if (profile.offsetsBeforeRead) {
      mapState.MapOffsetX = profile.offsetX;
      mapState.MapOffsetY = profile.offsetY;
    }
    if (files.error[0]) std::rethrow_exception(files.error[0]);
    maps::ReadPolygonsFromBytes(terrain, files.bytes[0], Scene1, mapState);
    if (files.error[1]) std::rethrow_exception(files.error[1]);
    maps::ReadPolylinesFromBytes(terrain, files.bytes[1], Scene1, mapState);
    if (files.error[2]) std::rethrow_exception(files.error[2]);
    maps::ReadLabelsFromBytes(terrain, files.bytes[2], Scene1, mapState, settings.UiLanguage, std::cout);
    // 13: the pool exists already. 14: the markers, placed at the scale the zoom reset ended on.
    maps::LoadMarkers(terrain, Scene1, markers, mapState.MapOffsetX, mapState.MapOffsetY, ViewScale);
  } catch (const base::UserError& e) {
    ok = false;
    loading_ = false;
    setWindowTitle(QStringLiteral("Vostrell"));
    Redraw();
    ShowError(QString::fromStdString(e.what()));
  }
  loading_ = false;
  if (ok) setWindowTitle(QStringLiteral("Vostrell"));  // 15
  Redraw();
  if (telemetryDeferred_) {
    telemetryDeferred_ = false;
    QCoreApplication::postEvent(this, new QEvent(kTelemetryEvent));
  }
  if (closePending_) QTimer::singleShot(0, this, [this] { RunPendingClose(); });
  return ok;
}

// ---- mouse ----

void TForm1::GLSceneViewer1MouseDown(float x, float y) {
  DragAnchorX = x;
  DragAnchorY = y;
  PanState = PanStates::Dragging;
}

void TForm1::GLSceneViewer1MouseUp() { PanState = PanStates::Idle; }

void TForm1::GLSceneViewer1MouseMove(float x, float y) {
  PointerPosX = x;
  PointerPosY = y;
  if (PanState == PanStates::Dragging) {
    const float dx = x - DragAnchorX, dy = y - DragAnchorY;
    const view::Vec3 cam = Scene1.camera.Position();
    Scene1.camera.SetXY(cam.x - dx, cam.y + dy);
    Redraw();
    DragAnchorX = x;
    DragAnchorY = y;
  }
  const float h = static_cast<float>(ViewHeight());
  pickedObject = view::PickObject(Scene1, x, y, h);
  const view::Inspection look = view::Inspect(Scene1, pickedObject);
  if (look.action == view::InfoAction::Hide) {
    if (Scene1.hoverText.Visible()) {
      Scene1.hoverText.SetVisible(false);
      Redraw();
    }
  } else if (look.action == view::InfoAction::Show && look.markerNumber <= static_cast<int>(maps::kMaxMarkers)) {
    const int lang = LanguageIndex(settings.UiLanguage);
    view::ShowInfoText(Scene1,
                       view::InfoText(markers.MarkerTextLine1[look.markerNumber][lang],
                                      markers.MarkerTextLine2[look.markerNumber][lang]),
                       x, y, h);
    Redraw();
  }
}

void TForm1::GLSceneViewer1DblClick() {
  view::AppendWaypoint(Scene1, route, PointerPosX, PointerPosY, static_cast<float>(ViewHeight()), ViewScale);
  Redraw();
}

}  // namespace vostrell::app
