// The real menu bar against the menu tree, written out here independently of the program's table:
// every item's name, parent and place, its captions before and after each caption set, the
// separators, and nothing else on the bar or in a menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app_test_support.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ScratchFolder;

// One row per action. The parent is given by name, so the flat table describes the whole tree, and
// rows that share a parent must stand in their display order, because ExpectTree compares them by
// position. Separators need rows of their own, as they take a place in the menu and have object
// names too.
struct ExpectedItem {
  const char* name;
  const char* parent;  // "" for the menu bar
  // Expected before either language command has run, and in each language when english is null. It
  // can differ from the Russian caption: N16 starts with a note in brackets that the Russian set
  // drops.
  const char* initial;
  const char* english;  // nullptr: keeps its initial caption in both languages
  const char* russian;
  bool submenu;
  // Name, place and state are still compared for a separator, but its caption is not, so the empty
  // text in such a row is only a filler.
  bool separator;
};

// In display order.
const std::vector<ExpectedItem> kExpected = {
    {"N1", "", "НАСТРОЙКИ", "OPTIONS", "НАСТРОЙКИ", true, false},
    {"N2", "N1", "ВЫБОР ЯЗЫКА", "LANGUAGE", "ВЫБОР ЯЗЫКА", true, false},
    {"EN1", "N2", "EN", nullptr, nullptr, false, false},
    {"RU1", "N2", "RU", nullptr, nullptr, false, false},
    {"N4", "N1", "НАСТРОЙКИ СЕТИ", "NET SETUP", "НАСТРОЙКИ СЕТИ", false, false},
    {"N13", "N1", "МАРШРУТ", "ROUTE", "МАРШРУТ", true, false},
    {"N14", "N13", "ОЧИСТИТЬ", "CLEAN", "ОЧИСТИТЬ", false, false},
    {"N15", "N1", "ВЫБОР КАРТЫ", "MAP SELECT", "ВЫБОР КАРТЫ", true, false},
    {"N16", "N15", "НЕВАДА (в разработке)", "NTTR", "НЕВАДА", false, false},
    {"N17", "N15", "КАВКАЗ", "CAUCASUS", "КАВКАЗ", false, false},
    {"N3", "", "ВИД", "VIEW", "ВИД", true, false},
    {"N5", "N3", "ОТОБРАЖАТЬ ВСЕХ", "View All", "Отображать Всех", false, false},
    {"N6", "N3", ">Я< И СИНИЕ", ">I< and Blue Coalition", ">Я< и синяя коалиция", false, false},
    {"N7", "N3", ">Я< И КРАСНЫЕ", ">I< and Red Coalition", ">Я< и красная коалиция", false, false},
    {"N8", "N3", "ТОЛЬКО >Я<", "Only >I<", "Только >Я<", false, false},
    {"N9", "N3", "", nullptr, nullptr, false, true},
    {"N10", "N3", "ОТСЛЕЖИВАТЬ", "TRACK", "ОТСЛЕЖИВАТЬ", false, false},
    {"N19", "N3", "", nullptr, nullptr, false, true},
    {"N18", "N3", "Размер значков", "Icons Size", "Размер значков", true, false},
    {"x11", "N18", "x1", nullptr, nullptr, false, false},
    {"x21", "N18", "x2", nullptr, nullptr, false, false},
    {"x31", "N18", "x3", nullptr, nullptr, false, false},
    {"N11", "", "МАСШТАБ -", "SCALE -", "МАСШТАБ -", false, false},
    {"N12", "", "МАСШТАБ +", "SCALE +", "МАСШТАБ +", false, false},
    {"ToolsMenu", "", "ИНСТРУМЕНТЫ", "TOOLS", "ИНСТРУМЕНТЫ", true, false},
    {"PositionItem", "ToolsMenu", "КООРДИНАТЫ", "POSITION", "КООРДИНАТЫ", false, false},
    {"MeasureItem", "ToolsMenu", "ИЗМЕРЕНИЕ", "MEASURE", "ИЗМЕРЕНИЕ", false, false},
    {"RingsMenu", "ToolsMenu", "КОЛЬЦА ДАЛЬНОСТИ", "RANGE RINGS", "КОЛЬЦА ДАЛЬНОСТИ", true, false},
    {"RingsOff", "RingsMenu", "ВЫКЛ", "OFF", "ВЫКЛ", false, false},
    {"Rings10Km", "RingsMenu", "10 КМ", "10 KM", "10 КМ", false, false},
    {"Rings20Km", "RingsMenu", "20 КМ", "20 KM", "20 КМ", false, false},
    {"Rings50Km", "RingsMenu", "50 КМ", "50 KM", "50 КМ", false, false},
    {"Rings10Nm", "RingsMenu", "10 МИЛЬ", "10 NM", "10 МИЛЬ", false, false},
    {"Rings20Nm", "RingsMenu", "20 МИЛЬ", "20 NM", "20 МИЛЬ", false, false},
    {"SetReferenceItem", "ToolsMenu", "ЗАДАТЬ ОПОРНУЮ ТОЧКУ", "SET REFERENCE POINT", "ЗАДАТЬ ОПОРНУЮ ТОЧКУ",
     false, false},
    {"ClearReferenceItem", "ToolsMenu", "УБРАТЬ ОПОРНУЮ ТОЧКУ", "CLEAR REFERENCE POINT",
     "УБРАТЬ ОПОРНУЮ ТОЧКУ", false, false},
    {"DataWatchItem", "ToolsMenu", "КОНТРОЛЬ ДАННЫХ", "DATA WATCH", "КОНТРОЛЬ ДАННЫХ", false, false},
    {"RecordItem", "ToolsMenu", "ЗАПИСЬ", "RECORD", "ЗАПИСЬ", false, false},
    {"OpenRecordingItem", "ToolsMenu", "ОТКРЫТЬ ЗАПИСЬ...", "OPEN RECORDING...", "ОТКРЫТЬ ЗАПИСЬ...", false,
     false},
    {"TrailsMenu", "ToolsMenu", "СЛЕДЫ", "TRAILS", "СЛЕДЫ", true, false},
    {"TrailsOff", "TrailsMenu", "ВЫКЛ", "OFF", "ВЫКЛ", false, false},
    {"Trails30S", "TrailsMenu", "30 С", "30 S", "30 С", false, false},
    {"Trails1Min", "TrailsMenu", "1 МИН", "1 MIN", "1 МИН", false, false},
    {"Trails3Min", "TrailsMenu", "3 МИН", "3 MIN", "3 МИН", false, false},
    {"ThreatsItem", "ToolsMenu", "ЗОНЫ ПОРАЖЕНИЯ", "THREAT RINGS", "ЗОНЫ ПОРАЖЕНИЯ", false, false},
    {"DimMenu", "ToolsMenu", "ЗАТЕМНИТЬ КАРТУ", "DIM MAP", "ЗАТЕМНИТЬ КАРТУ", true, false},
    {"DimOff", "DimMenu", "ВЫКЛ", "OFF", "ВЫКЛ", false, false},
    {"Dim25", "DimMenu", "25 %", "25 %", "25 %", false, false},
    {"Dim50", "DimMenu", "50 %", "50 %", "50 %", false, false},
    {"Dim75", "DimMenu", "75 %", "75 %", "75 %", false, false},
    {"UnitListItem", "ToolsMenu", "СПИСОК ОБЪЕКТОВ", "UNIT LIST", "СПИСОК ОБЪЕКТОВ", false, false},
    {"LabelsMenu", "ToolsMenu", "МЕТКИ", "LABELS", "МЕТКИ", true, false},
    {"LabelsOff", "LabelsMenu", "ВЫКЛ", "OFF", "ВЫКЛ", false, false},
    {"LabelsType", "LabelsMenu", "ТИП", "TYPE", "ТИП", false, false},
    {"LabelsTypeSpeed", "LabelsMenu", "ТИП + СКОРОСТЬ", "TYPE + SPEED", "ТИП + СКОРОСТЬ", false, false},
    {"LabelsTypeSpeedBullseye", "LabelsMenu", "ТИП + СКОРОСТЬ + ОП", "TYPE + SPEED + BULLSEYE",
     "ТИП + СКОРОСТЬ + ОП", false, false},
    {"ThreatWarningItem", "ToolsMenu", "ПРЕДУПРЕЖДЕНИЕ ОБ УГРОЗЕ", "THREAT WARNING",
     "ПРЕДУПРЕЖДЕНИЕ ОБ УГРОЗЕ", false, false},
    {"WebViewItem", "ToolsMenu", "ВЕБ-ПРОСМОТР", "WEB VIEW", "ВЕБ-ПРОСМОТР", false, false},
};

// The actions of a menu (or of the bar) in display order, as the user sees them.
QList<QAction*> Children(MainWindow& form, const char* parent) {
  // The first character is enough to tell the bar from a named menu, since the empty string stands
  // for the bar.
  if (*parent == '\0') return form.menuBar()->actions();
  QAction* owner = form.Item(parent);
  // An unknown name or an item without a submenu gives an empty list, so the caller reports a
  // count mismatch instead of following a null pointer.
  return owner && owner->menu() ? owner->menu()->actions() : QList<QAction*>{};
}

// Language is -1 for the captions of start-up, 0 for English and 1 for Russian. The function
// returns void because ASSERT_EQ leaves it with a plain return, which ends the check of this
// language only; the calling test goes on.
void ExpectTree(MainWindow& form, int language) {
  // Every parent's children are exactly the expected ones, in order.
  std::vector<const char*> parents = {""};
  // Only rows marked as submenus are opened here. That the other rows have no menu is checked item
  // by item below, so an unexpected submenu under a plain item is noticed as well.
  for (const auto& e : kExpected)
    if (e.submenu) parents.push_back(e.name);
  for (const char* parent : parents) {
    std::vector<const ExpectedItem*> want;
    // The string_view makes this a comparison of text; two plain char pointers would be compared
    // by address. For "N3" it collects eight rows, N5 to N18, with the separators N9 and N19 among
    // them.
    for (const auto& e : kExpected)
      if (std::string_view(e.parent) == parent) want.push_back(&e);
    const QList<QAction*> got = Children(form, parent);
    // Must stop the function on a mismatch: the loop below indexes got by the positions of want
    // and would run past its end if the menu were shorter. An extra item fails here too, which is
    // what proves that nothing else is in the menu.
    ASSERT_EQ(got.size(), static_cast<qsizetype>(want.size()))
        << "menu '" << parent << "' language " << language;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const ExpectedItem& e = *want[i];
      QAction* a = got[static_cast<qsizetype>(i)];
      SCOPED_TRACE(std::string(e.name) + " language " + std::to_string(language));
      EXPECT_EQ(a->objectName(), QString::fromUtf8(e.name));
      EXPECT_EQ(a->isSeparator(), e.separator);
      EXPECT_EQ(a->menu() != nullptr, e.submenu);
      EXPECT_TRUE(a->isEnabled());
      EXPECT_TRUE(a->isVisible());
      EXPECT_TRUE(a->shortcut().isEmpty());
      if (e.separator) continue;
      // For N5 this picks "ОТОБРАЖАТЬ ВСЕХ" at -1, "View All" at 0 and "Отображать Всех" at 1. For
      // EN1 the null english gives "EN" in all three cases.
      const char* caption = language < 0 || !e.english ? e.initial : (language == 0 ? e.english : e.russian);
      EXPECT_EQ(a->text(), QString::fromUtf8(caption));
      EXPECT_FALSE(a->text().contains('&'));  // no accelerator letter
    }
  }
}

TEST(MainWindowMenu, MenuBarHoldsExactlyTheMenuTreeInEveryLanguage) {
  ScratchFolder folder("menu-tree");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // Lang=7 applies no caption set at start-up: the initial captions stand.
  folder.WriteFile("vostrell.ini", "[Program setup]\nPort=0\nLang=7\nMap=2\n");
  // Declared before the window so that it already exists while the window's constructor runs, and
  // is destroyed after the window.
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / "vostrell.ini"});
  // Has to come before the first language command, since the initial captions are replaced by it.
  ExpectTree(form, -1);
  form.RunCommand(session::MenuCommand::SelectEnglish);
  ExpectTree(form, 0);
  // Run after English on purpose of the order: a caption that stayed English would fail here, for
  // example N17 still reading "CAUCASUS" instead of "КАВКАЗ".
  form.RunCommand(session::MenuCommand::SelectRussian);
  ExpectTree(form, 1);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// The TOOLS menu's check items and ring choices show the settings read at start-up and follow
// their commands; the file's keys and marks are written out here, not taken from the program.
TEST(MainWindowMenu, ToolMarksFollowTheSettingsAndTheCommands) {
  ScratchFolder folder("menu-tools");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // The unit matters as much as the step: 20 alone would fit both Rings20Km and Rings20Nm. Measure
  // and DataWatch have no key here and are expected to start unmarked.
  folder.WriteFile("vostrell.ini",
                   "[Program setup]\nPort=0\nLang=0\nMap=2\n[Tools]\nPosition=1\nRings=20\nRingsUnit=nm\n");
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / "vostrell.ini"});
  // Gives the marked names in the order of the list below, not in the order they were triggered,
  // so the expected vectors must follow that order. Each call also repeats the check that the
  // items can be marked at all.
  auto checked = [&] {
    std::vector<std::string> names;
    for (const char* name : {"PositionItem", "MeasureItem", "DataWatchItem", "RingsOff", "Rings10Km",
                             "Rings20Km", "Rings50Km", "Rings10Nm", "Rings20Nm"}) {
      EXPECT_TRUE(form.Item(name)->isCheckable()) << name;
      if (form.Item(name)->isChecked()) names.push_back(name);
    }
    return names;
  };
  EXPECT_EQ(checked(), (std::vector<std::string>{"PositionItem", "Rings20Nm"}));
  // Triggering the item goes through the action as a click would, so its link to the command is
  // tested too. Rings20Nm is not switched off by hand; its mark must go by itself.
  form.Item("Rings50Km")->trigger();
  // This one was on from the file, so the trigger clears it, while the next two were off and
  // become marked.
  form.Item("PositionItem")->trigger();
  form.Item("DataWatchItem")->trigger();
  form.Item("MeasureItem")->trigger();
  EXPECT_EQ(checked(), (std::vector<std::string>{"MeasureItem", "DataWatchItem", "Rings50Km"}));
  // Going from 20 nm to 50 km changes both step and unit, so a command that updated only one of
  // them would fail on these two lines.
  EXPECT_EQ(form.Session().CurrentSettings().tools.ringsStep, 50);
  EXPECT_EQ(form.Session().CurrentSettings().tools.ringsUnit, session::RingsUnit::Km);
  // Off is a choice of the ring group with its own mark, so the group still shows one marked item
  // when no rings are drawn.
  form.Item("RingsOff")->trigger();
  form.Item("MeasureItem")->trigger();
  EXPECT_EQ(checked(), (std::vector<std::string>{"DataWatchItem", "RingsOff"}));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// The trails, threat rings and dimming items: one choice of each group marked, from the file's keys
// at start-up and then from the commands, and the settings follow.
TEST(MainWindowMenu, TrailThreatAndDimMarksFollowTheSettingsAndTheCommands) {
  ScratchFolder folder("menu-threats");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // Trails is in seconds, so 60 must mark Trails1Min. With no key for the threat rings, their item
  // is expected unmarked.
  folder.WriteFile("vostrell.ini", "[Program setup]\nPort=0\nLang=0\nMap=2\n[Tools]\nTrails=60\nDim=75\n");
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / "vostrell.ini"});
  // ThreatsItem stands between the two groups in this list, so the expected rows name it after the
  // trail choice and before the dim choice.
  auto checked = [&] {
    std::vector<std::string> names;
    for (const char* name : {"TrailsOff", "Trails30S", "Trails1Min", "Trails3Min", "ThreatsItem", "DimOff",
                             "Dim25", "Dim50", "Dim75"}) {
      EXPECT_TRUE(form.Item(name)->isCheckable()) << name;
      if (form.Item(name)->isChecked()) names.push_back(name);
    }
    return names;
  };
  // The rows build on each other: one window runs through them all, and each row states the full
  // result after its trigger. Dim25, for instance, changes 75 to 25 but must leave 180 seconds and
  // the threat rings as they were. Moving or removing a row changes what the later ones should
  // expect.
  struct Step {
    const char* trigger;  // nullptr: the marks of start-up
    std::vector<std::string> marked;
    // Zero stands for off in both values, as the TrailsOff and DimOff rows show.
    int trailSeconds, dimPercent;
    bool threats;
  } steps[] = {
      {nullptr, {"Trails1Min", "Dim75"}, 60, 75, false},
      {"Trails3Min", {"Trails3Min", "Dim75"}, 180, 75, false},
      {"ThreatsItem", {"Trails3Min", "ThreatsItem", "Dim75"}, 180, 75, true},
      {"Dim25", {"Trails3Min", "ThreatsItem", "Dim25"}, 180, 25, true},
      {"Trails30S", {"Trails30S", "ThreatsItem", "Dim25"}, 30, 25, true},
      {"Dim50", {"Trails30S", "ThreatsItem", "Dim50"}, 30, 50, true},
      {"ThreatsItem", {"Trails30S", "Dim50"}, 30, 50, false},
      {"TrailsOff", {"TrailsOff", "Dim50"}, 0, 50, false},
      {"DimOff", {"TrailsOff", "DimOff"}, 0, 0, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.trigger ? step.trigger : "start-up");
    if (step.trigger) form.Item(step.trigger)->trigger();
    EXPECT_EQ(checked(), step.marked);
    const session::ToolSettings& t = form.Session().CurrentSettings().tools;
    EXPECT_EQ(t.trailSeconds, step.trailSeconds);
    EXPECT_EQ(t.dimPercent, step.dimPercent);
    EXPECT_EQ(t.threats, step.threats);
    // The trails object keeps a duration of its own, so it is compared besides the setting: a
    // command that stored the new value without passing it on would fail only here.
    EXPECT_EQ(form.Session().Trails().Duration(), step.trailSeconds);
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace vostrell::app
