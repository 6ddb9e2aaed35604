#include "app/tform1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <climits>
#include <cstdio>

#include "app/platform.h"
#include "app/window_icon.h"
#include "base/numbers.h"
#include "base/user_error.h"
#include "maps/map_format.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

const QEvent::Type kTelemetryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr int kClientWidth = 813;
constexpr int kDesignClientHeight = 415;
constexpr int kOuterHeight = 613;

}  // namespace

std::filesystem::path DefaultSettingsFile() {
  return SettingsPathFor(std::filesystem::path(QCoreApplication::applicationFilePath().toStdWString()));
}

TForm1::TForm1(Options options, QWidget* parent)
    : QMainWindow(parent),
      IdUDPServer1([this] { QCoreApplication::postEvent(this, new QEvent(kTelemetryEvent)); }),
      options_(std::move(options)) {
  BuildComponents();
  FormCreate();
}

TForm1::~TForm1() { IdUDPServer1.Deactivate(); }

void TForm1::BuildComponents() {
  setWindowTitle(QStringLiteral("Vostrell"));
  setWindowIcon(QIcon(QPixmap::fromImage(DrawWindowIcon())));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setAttribute(Qt::WA_DeleteOnClose, false);

  if (view::SceneViewer::Supported()) {
    GLSceneViewer1 = new view::SceneViewer(GLScene1, this);
    viewArea = GLSceneViewer1;
  } else {
    // Without GL (tests on the offscreen platform) a plain widget holds the client area.
    viewArea = new QWidget(this);
    viewArea->setAutoFillBackground(true);
  }
  setCentralWidget(viewArea);

  Panel1 = new QFrame(viewArea);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setAutoFillBackground(true);
  Panel1->setGeometry(0, 0, 201, 89);
  QFont panelFont(QStringLiteral("Tahoma"));
  panelFont.setPixelSize(11);
  Panel1->setFont(panelFont);
  SpinEdit1 = new QSpinBox(Panel1);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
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
    settings = ReadSettings(options_.settingsFile, &senders);
    settingsRead_ = true;
    if (senders) {
      telemetry::SenderFilter filter;
      filter.SetAllowed(*senders);
      IdUDPServer1.SetSenderFilter(filter);
    }
    // 10 and 11: the caption set of UiLanguage and the view filter command of ViewFilter are
    // applied by the menu, which brings them with its commands.
    SpinEdit1->setValue(settings.UdpPort);                    // 12
    IdUDPServer1.Activate(settings.UdpPort);
    std::printf("Vostrell: telemetry on UDP port %u, receive buffer %d bytes (asked for %d)\n",
                static_cast<unsigned>(IdUDPServer1.BoundPort()), IdUDPServer1.GrantedReceiveBuffer(),
                telemetry::UdpListener::kReceiveBufferRequest);
    std::fflush(stdout);
    // 13: the TRACK mark of TrackOwn comes with the menu as well.
  } catch (const base::UserError& e) {
    ShowError(QString::fromStdString(e.what()));
  }
  startupEnded_ = true;
}

void TForm1::FormResize() {
  if (!startupEnded_ || StartupDone) return;
  // The map named by MapIndex and the icon size of IconScale are applied here once the map and
  // the icon-size commands exist.
  StartupDone = true;
}

bool TForm1::FormClose() {
  if (IdUDPServer1.Active()) IdUDPServer1.Deactivate();
  if (settingsRead_) {
    try {
      WriteSettings(options_.settingsFile, settings);
    } catch (const base::UserError& e) {
      ShowError(QString::fromStdString(e.what()));
      return false;
    }
  }
  return true;
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame is known once the window is shown; the outer height includes it.
  if (outerHeight_ > 0 && frameGeometry().height() != outerHeight_) {
    QTimer::singleShot(0, this, [this] { SetOuterHeight(outerHeight_); });
  }
  // A platform that delivers no resize at the first showing must still get the first-resize work.
  QTimer::singleShot(0, this, [this] { FormResize(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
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
  box.exec();
}

void TForm1::customEvent(QEvent* event) {
  if (event->type() == kTelemetryEvent) {
    DrainTelemetry();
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
      // The unit icons are hidden and the route cleared by the picture and route code once the
      // map view has them.
      Frame.Clear();
      break;
    case DatagramKind::EndOfFrame:
      // The picture update runs here over the frame's records once the map view has unit icons.
      Frame.Clear();
      break;
    case DatagramKind::UnitRecord:
      Frame.AddUnitDatagram(text, {MapOffsetX, MapOffsetY, ViewScale});
      break;
  }
}

void TForm1::N4Click() { Panel1->show(); }

void TForm1::Button1Click() {
  // The field holds an integer; a cleared field reads as 0.
  const auto value = base::ParseInt32(SpinEdit1->cleanText().toStdString());
  settings.UdpPort = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value.value_or(0)) & 0xFFFF);
  Panel1->hide();
}

}  // namespace vostrell::app
