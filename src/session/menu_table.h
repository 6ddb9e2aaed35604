// The menu tree of the main window in display order: for each item its object name, parent, kind,
// mark, the command it runs, the settings value it chooses, its initial caption and its captions in
// the two caption sets (English and Russian) between which the interface language switches. The
// window builds its menu bar from this table alone, and the session marks items by their command.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/interface_texts.h"

namespace vostrell::session {

enum class MenuKind { Submenu, Command, Separator };

// How an item shows its mark: not at all, as a check mark, or as a radio-style bullet (the radio
// items of one submenu form a group in which at most one is marked).
enum class MenuCheck : std::uint8_t { None, Check, Radio };

// The setting a choice item sets to its value; the group's items are marked by which value is set.
enum class MenuGroup : std::uint8_t {
  None,
  Language,    // uiLanguage: 0 English, 1 Russian
  ViewFilter,  // viewFilter: the ViewFilter role's value
  IconSize,    // iconScale: 1, 2 or 3
  Map,         // mapIndex: the terrain's value (0 Caucasus, 1 NTTR)
  RingsKm,     // the range ring step in kilometres (0: no rings)
  RingsNm,     // the range ring step in nautical miles
  Trails,      // the trail time in seconds (0: off)
  Dim,         // how much the map is darkened, percent (0: off)
  Labels,      // the unit labels' level: 0 off, 1 type, 2 and speed, 3 and bullseye
};

// What a menu command does; the session runs it.
enum class MenuCommand {
  None,
  SelectEnglish,
  SelectRussian,
  ShowNetSetup,
  ClearRoute,
  SelectNttrMap,
  SelectCaucasusMap,
  ShowAllUnits,
  ShowOwnAndBlue,
  ShowOwnAndRed,
  ShowOwnOnly,
  ToggleTracking,
  IconScale1,
  IconScale2,
  IconScale3,
  ZoomOut,
  ZoomIn,
  TogglePosition,
  ToggleMeasure,
  RingsOff,
  Rings10Km,
  Rings20Km,
  Rings50Km,
  Rings10Nm,
  Rings20Nm,
  SetReferencePoint,
  ClearReferencePoint,
  ToggleDataWatch,
  ToggleRecord,
  OpenRecording,  // the shell's: a file dialog, then replay
  TrailsOff,
  Trails30S,
  Trails1Min,
  Trails3Min,
  ToggleThreats,
  DimOff,
  Dim25,
  Dim50,
  Dim75,
  ToggleUnitList,
  LabelsOff,
  LabelsType,
  LabelsTypeSpeed,
  LabelsTypeSpeedBullseye,
  ToggleThreatWarning,
  ToggleWebView,  // the shell's own: it starts and stops the web view
};

struct MenuItemDef {
  std::string_view name;    // the item's object name: "N1", "EN1", "x11", ...
  std::string_view parent;  // "" for the menu bar
  MenuKind kind;
  MenuCheck check = MenuCheck::None;
  MenuCommand command = MenuCommand::None;
  MenuGroup group = MenuGroup::None;
  int value = 0;                    // what the item sets its group's setting to
  bool initiallyMarked = false;     // marked (and default) before any command has run
  std::string_view initialCaption;  // the caption until a caption set is applied (UTF-8)
  // The captions of the two caption sets; an item without them keeps its initial caption.
  base::Bilingual<std::string_view> caption{};
};

// Sized by its entries: an unfilled slot would become an unnamed menu on the menu bar.
inline constexpr auto kMenuTree = [] {
  using enum MenuKind;
  using enum MenuCheck;
  using C = MenuCommand;
  using G = MenuGroup;
  // clang-format off
  return std::to_array<MenuItemDef>({
      {"N1", "", Submenu, None, C::None, G::None, 0, false, "НАСТРОЙКИ", {"OPTIONS", "НАСТРОЙКИ"}},
      {"N2", "N1", Submenu, None, C::None, G::None, 0, false, "ВЫБОР ЯЗЫКА", {"LANGUAGE", "ВЫБОР ЯЗЫКА"}},
      {"EN1", "N2", Command, Check, C::SelectEnglish, G::Language, 0, false, "EN"},
      {"RU1", "N2", Command, Check, C::SelectRussian, G::Language, 1, true, "RU"},
      {"N4", "N1", Command, None, C::ShowNetSetup, G::None, 0, false, "НАСТРОЙКИ СЕТИ",
       {"NET SETUP", "НАСТРОЙКИ СЕТИ"}},
      {"N13", "N1", Submenu, None, C::None, G::None, 0, false, "МАРШРУТ", {"ROUTE", "МАРШРУТ"}},
      {"N14", "N13", Command, None, C::ClearRoute, G::None, 0, false, "ОЧИСТИТЬ", {"CLEAN", "ОЧИСТИТЬ"}},
      {"N15", "N1", Submenu, None, C::None, G::None, 0, false, "ВЫБОР КАРТЫ", {"MAP SELECT", "ВЫБОР КАРТЫ"}},
      {"N16", "N15", Command, Check, C::SelectNttrMap, G::Map, 1, false, "НЕВАДА (в разработке)",
       {"NTTR", "НЕВАДА"}},
      {"N17", "N15", Command, Check, C::SelectCaucasusMap, G::Map, 0, false, "КАВКАЗ",
       {"CAUCASUS", "КАВКАЗ"}},
      {"N3", "", Submenu, None, C::None, G::None, 0, false, "ВИД", {"VIEW", "ВИД"}},
      {"N5", "N3", Command, Check, C::ShowAllUnits, G::ViewFilter, 0, true, "ОТОБРАЖАТЬ ВСЕХ",
       {"View All", "Отображать Всех"}},
      {"N6", "N3", Command, Check, C::ShowOwnAndBlue, G::ViewFilter, 2, false, ">Я< И СИНИЕ",
       {">I< and Blue Coalition", ">Я< и синяя коалиция"}},
      {"N7", "N3", Command, Check, C::ShowOwnAndRed, G::ViewFilter, 1, false, ">Я< И КРАСНЫЕ",
       {">I< and Red Coalition", ">Я< и красная коалиция"}},
      {"N8", "N3", Command, Check, C::ShowOwnOnly, G::ViewFilter, 3, false, "ТОЛЬКО >Я<",
       {"Only >I<", "Только >Я<"}},
      {"N9", "N3", Separator, None, C::None, G::None, 0, false, "-"},
      {"N10", "N3", Command, Radio, C::ToggleTracking, G::None, 0, false, "ОТСЛЕЖИВАТЬ",
       {"TRACK", "ОТСЛЕЖИВАТЬ"}},
      {"N19", "N3", Separator, None, C::None, G::None, 0, false, "-"},
      {"N18", "N3", Submenu, None, C::None, G::None, 0, false, "Размер значков",
       {"Icons Size", "Размер значков"}},
      {"x11", "N18", Command, Check, C::IconScale1, G::IconSize, 1, true, "x1"},
      {"x21", "N18", Command, Check, C::IconScale2, G::IconSize, 2, false, "x2"},
      {"x31", "N18", Command, Check, C::IconScale3, G::IconSize, 3, false, "x3"},
      {"N11", "", Command, None, C::ZoomOut, G::None, 0, false, "МАСШТАБ -", {"SCALE -", "МАСШТАБ -"}},
      {"N12", "", Command, None, C::ZoomIn, G::None, 0, false, "МАСШТАБ +", {"SCALE +", "МАСШТАБ +"}},
      {"ToolsMenu", "", Submenu, None, C::None, G::None, 0, false, "ИНСТРУМЕНТЫ", {"TOOLS", "ИНСТРУМЕНТЫ"}},
      {"PositionItem", "ToolsMenu", Command, Check, C::TogglePosition, G::None, 0, false, "КООРДИНАТЫ",
       {"POSITION", "КООРДИНАТЫ"}},
      {"MeasureItem", "ToolsMenu", Command, Check, C::ToggleMeasure, G::None, 0, false, "ИЗМЕРЕНИЕ",
       {"MEASURE", "ИЗМЕРЕНИЕ"}},
      {"RingsMenu", "ToolsMenu", Submenu, None, C::None, G::None, 0, false, "КОЛЬЦА ДАЛЬНОСТИ",
       {"RANGE RINGS", "КОЛЬЦА ДАЛЬНОСТИ"}},
      {"RingsOff", "RingsMenu", Command, Radio, C::RingsOff, G::RingsKm, 0, false, "ВЫКЛ", {"OFF", "ВЫКЛ"}},
      {"Rings10Km", "RingsMenu", Command, Radio, C::Rings10Km, G::RingsKm, 10, false, "10 КМ",
       {"10 KM", "10 КМ"}},
      {"Rings20Km", "RingsMenu", Command, Radio, C::Rings20Km, G::RingsKm, 20, false, "20 КМ",
       {"20 KM", "20 КМ"}},
      {"Rings50Km", "RingsMenu", Command, Radio, C::Rings50Km, G::RingsKm, 50, false, "50 КМ",
       {"50 KM", "50 КМ"}},
      {"Rings10Nm", "RingsMenu", Command, Radio, C::Rings10Nm, G::RingsNm, 10, false, "10 МИЛЬ",
       {"10 NM", "10 МИЛЬ"}},
      {"Rings20Nm", "RingsMenu", Command, Radio, C::Rings20Nm, G::RingsNm, 20, false, "20 МИЛЬ",
       {"20 NM", "20 МИЛЬ"}},
      {"SetReferenceItem", "ToolsMenu", Command, None, C::SetReferencePoint, G::None, 0, false, "ЗАДАТЬ ОПОРНУЮ ТОЧКУ",
       {"SET REFERENCE POINT", "ЗАДАТЬ ОПОРНУЮ ТОЧКУ"}},
      {"ClearReferenceItem", "ToolsMenu", Command, None, C::ClearReferencePoint, G::None, 0, false, "УБРАТЬ ОПОРНУЮ ТОЧКУ",
       {"CLEAR REFERENCE POINT", "УБРАТЬ ОПОРНУЮ ТОЧКУ"}},
      {"DataWatchItem", "ToolsMenu", Command, Check, C::ToggleDataWatch, G::None, 0, false, "КОНТРОЛЬ ДАННЫХ",
       {"DATA WATCH", "КОНТРОЛЬ ДАННЫХ"}},
      {"RecordItem", "ToolsMenu", Command, Check, C::ToggleRecord, G::None, 0, false, "ЗАПИСЬ",
       {"RECORD", "ЗАПИСЬ"}},
      {"OpenRecordingItem", "ToolsMenu", Command, None, C::OpenRecording, G::None, 0, false, "ОТКРЫТЬ ЗАПИСЬ...",
       {"OPEN RECORDING...", "ОТКРЫТЬ ЗАПИСЬ..."}},
      {"TrailsMenu", "ToolsMenu", Submenu, None, C::None, G::None, 0, false, "СЛЕДЫ", {"TRAILS", "СЛЕДЫ"}},
      {"TrailsOff", "TrailsMenu", Command, Check, C::TrailsOff, G::Trails, 0, false, "ВЫКЛ", {"OFF", "ВЫКЛ"}},
      {"Trails30S", "TrailsMenu", Command, Check, C::Trails30S, G::Trails, 30, false, "30 С",
       {"30 S", "30 С"}},
      {"Trails1Min", "TrailsMenu", Command, Check, C::Trails1Min, G::Trails, 60, false, "1 МИН",
       {"1 MIN", "1 МИН"}},
      {"Trails3Min", "TrailsMenu", Command, Check, C::Trails3Min, G::Trails, 180, false, "3 МИН",
       {"3 MIN", "3 МИН"}},
      {"ThreatsItem", "ToolsMenu", Command, Check, C::ToggleThreats, G::None, 0, false, "ЗОНЫ ПОРАЖЕНИЯ",
       {"THREAT RINGS", "ЗОНЫ ПОРАЖЕНИЯ"}},
      {"DimMenu", "ToolsMenu", Submenu, None, C::None, G::None, 0, false, "ЗАТЕМНИТЬ КАРТУ",
       {"DIM MAP", "ЗАТЕМНИТЬ КАРТУ"}},
      {"DimOff", "DimMenu", Command, Check, C::DimOff, G::Dim, 0, false, "ВЫКЛ", {"OFF", "ВЫКЛ"}},
      {"Dim25", "DimMenu", Command, Check, C::Dim25, G::Dim, 25, false, "25 %", {"25 %", "25 %"}},
      {"Dim50", "DimMenu", Command, Check, C::Dim50, G::Dim, 50, false, "50 %", {"50 %", "50 %"}},
      {"Dim75", "DimMenu", Command, Check, C::Dim75, G::Dim, 75, false, "75 %", {"75 %", "75 %"}},
      {"UnitListItem", "ToolsMenu", Command, Check, C::ToggleUnitList, G::None, 0, false, "СПИСОК ОБЪЕКТОВ",
       {"UNIT LIST", "СПИСОК ОБЪЕКТОВ"}},
      // The levels' captions are the unit labels' own (texts::kLabelLevels), as UTF-8.
      {"LabelsMenu", "ToolsMenu", Submenu, None, C::None, G::None, 0, false, "МЕТКИ", {"LABELS", "МЕТКИ"}},
      {"LabelsOff", "LabelsMenu", Command, Radio, C::LabelsOff, G::Labels, 0, false, "ВЫКЛ", {"OFF", "ВЫКЛ"}},
      {"LabelsType", "LabelsMenu", Command, Radio, C::LabelsType, G::Labels, 1, false, "ТИП", {"TYPE", "ТИП"}},
      {"LabelsTypeSpeed", "LabelsMenu", Command, Radio, C::LabelsTypeSpeed, G::Labels, 2, false, "ТИП + СКОРОСТЬ",
       {"TYPE + SPEED", "ТИП + СКОРОСТЬ"}},
      {"LabelsTypeSpeedBullseye", "LabelsMenu", Command, Radio, C::LabelsTypeSpeedBullseye, G::Labels, 3, false,
       "ТИП + СКОРОСТЬ + ОП", {"TYPE + SPEED + BULLSEYE", "ТИП + СКОРОСТЬ + ОП"}},
      {"ThreatWarningItem", "ToolsMenu", Command, Check, C::ToggleThreatWarning, G::None, 0, false,
       "ПРЕДУПРЕЖДЕНИЕ ОБ УГРОЗЕ", {"THREAT WARNING", "ПРЕДУПРЕЖДЕНИЕ ОБ УГРОЗЕ"}},
      {"WebViewItem", "ToolsMenu", Command, Check, C::ToggleWebView, G::None, 0, false, "ВЕБ-ПРОСМОТР",
       {"WEB VIEW", "ВЕБ-ПРОСМОТР"}},
  });
  // clang-format on
}();

// The item that runs `command`, or null (MenuCommand::None has none).
constexpr const MenuItemDef* ItemOf(MenuCommand command) {
  if (command == MenuCommand::None) return nullptr;
  for (const MenuItemDef& item : kMenuTree)
    if (item.command == command) return &item;
  return nullptr;
}

// The command of the item of `group` whose value is `value`, or None.
constexpr MenuCommand CommandOf(MenuGroup group, int value) {
  for (const MenuItemDef& item : kMenuTree)
    if (item.group == group && item.value == value) return item.command;
  return MenuCommand::None;
}

namespace menu_table_rules {

// No two items share an object name or a command; every item of a group is a checkable command;
// no two items of a group stand for the same value; every parent comes before its children and
// is a submenu.
constexpr bool Holds() {
  for (std::size_t i = 0; i < kMenuTree.size(); ++i) {
    const MenuItemDef& item = kMenuTree[i];
    if ((item.kind == MenuKind::Command) != (item.command != MenuCommand::None)) return false;
    if (item.check != MenuCheck::None && item.kind != MenuKind::Command) return false;
    if (item.group != MenuGroup::None && item.check == MenuCheck::None) return false;
    bool parentSeen = item.parent.empty();
    for (std::size_t j = 0; j < i; ++j) {
      const MenuItemDef& before = kMenuTree[j];
      if (before.name == item.name) return false;
      if (item.command != MenuCommand::None && before.command == item.command) return false;
      if (item.group != MenuGroup::None && before.group == item.group && before.value == item.value)
        return false;
      if (before.name == item.parent && before.kind == MenuKind::Submenu) parentSeen = true;
    }
    if (!parentSeen) return false;
  }
  return true;
}
static_assert(Holds(), "the menu table breaks a rule of its columns");

}  // namespace menu_table_rules

}  // namespace vostrell::session
