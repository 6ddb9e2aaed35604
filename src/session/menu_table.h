// The menu tree of the main window in display order, with its initial captions, the command each
// item runs, and the two caption sets (English and Russian) between which the interface language
// switches. The window builds its menu bar from this table alone.
#pragma once

#include <array>
#include <string_view>

namespace vostrell::session {

enum class MenuKind { Submenu, Command, Separator };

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
};

struct MenuItemDef {
  std::string_view name;            // the item's object name: "N1", "EN1", "x11", ...
  std::string_view parent;          // "" for the menu bar
  std::string_view initialCaption;  // the caption until a caption set is applied (UTF-8)
  MenuKind kind;
  bool initiallyMarked;  // marked (and default) before any command has run
  MenuCommand command = MenuCommand::None;
};

// Sized by its entries: an unfilled slot would become an unnamed menu on the menu bar.
inline constexpr auto kMenuTree = std::to_array<MenuItemDef>({
    {"N1", "", "НАСТРОЙКИ", MenuKind::Submenu, false},
    {"N2", "N1", "ВЫБОР ЯЗЫКА", MenuKind::Submenu, false},
    {"EN1", "N2", "EN", MenuKind::Command, false, MenuCommand::SelectEnglish},
    {"RU1", "N2", "RU", MenuKind::Command, true, MenuCommand::SelectRussian},
    {"N4", "N1", "НАСТРОЙКИ СЕТИ", MenuKind::Command, false, MenuCommand::ShowNetSetup},
    {"N13", "N1", "МАРШРУТ", MenuKind::Submenu, false},
    {"N14", "N13", "ОЧИСТИТЬ", MenuKind::Command, false, MenuCommand::ClearRoute},
    {"N15", "N1", "ВЫБОР КАРТЫ", MenuKind::Submenu, false},
    {"N16", "N15", "НЕВАДА (в разработке)", MenuKind::Command, false, MenuCommand::SelectNttrMap},
    {"N17", "N15", "КАВКАЗ", MenuKind::Command, false, MenuCommand::SelectCaucasusMap},
    {"N3", "", "ВИД", MenuKind::Submenu, false},
    {"N5", "N3", "ОТОБРАЖАТЬ ВСЕХ", MenuKind::Command, true, MenuCommand::ShowAllUnits},
    {"N6", "N3", ">Я< И СИНИЕ", MenuKind::Command, false, MenuCommand::ShowOwnAndBlue},
    {"N7", "N3", ">Я< И КРАСНЫЕ", MenuKind::Command, false, MenuCommand::ShowOwnAndRed},
    {"N8", "N3", "ТОЛЬКО >Я<", MenuKind::Command, false, MenuCommand::ShowOwnOnly},
    {"N9", "N3", "-", MenuKind::Separator, false},
    {"N10", "N3", "ОТСЛЕЖИВАТЬ", MenuKind::Command, false, MenuCommand::ToggleTracking},
    {"N19", "N3", "-", MenuKind::Separator, false},
    {"N18", "N3", "Размер значков", MenuKind::Submenu, false},
    {"x11", "N18", "x1", MenuKind::Command, true, MenuCommand::IconScale1},
    {"x21", "N18", "x2", MenuKind::Command, false, MenuCommand::IconScale2},
    {"x31", "N18", "x3", MenuKind::Command, false, MenuCommand::IconScale3},
    {"N11", "", "МАСШТАБ -", MenuKind::Command, false, MenuCommand::ZoomOut},
    {"N12", "", "МАСШТАБ +", MenuKind::Command, false, MenuCommand::ZoomIn},
    {"ToolsMenu", "", "ИНСТРУМЕНТЫ", MenuKind::Submenu, false},
    {"PositionItem", "ToolsMenu", "КООРДИНАТЫ", MenuKind::Command, false, MenuCommand::TogglePosition},
    {"MeasureItem", "ToolsMenu", "ИЗМЕРЕНИЕ", MenuKind::Command, false, MenuCommand::ToggleMeasure},
    {"RingsMenu", "ToolsMenu", "КОЛЬЦА ДАЛЬНОСТИ", MenuKind::Submenu, false},
    {"RingsOff", "RingsMenu", "ВЫКЛ", MenuKind::Command, false, MenuCommand::RingsOff},
    {"Rings10Km", "RingsMenu", "10 КМ", MenuKind::Command, false, MenuCommand::Rings10Km},
    {"Rings20Km", "RingsMenu", "20 КМ", MenuKind::Command, false, MenuCommand::Rings20Km},
    {"Rings50Km", "RingsMenu", "50 КМ", MenuKind::Command, false, MenuCommand::Rings50Km},
    {"Rings10Nm", "RingsMenu", "10 МИЛЬ", MenuKind::Command, false, MenuCommand::Rings10Nm},
    {"Rings20Nm", "RingsMenu", "20 МИЛЬ", MenuKind::Command, false, MenuCommand::Rings20Nm},
    {"SetReferenceItem", "ToolsMenu", "ЗАДАТЬ ОПОРНУЮ ТОЧКУ", MenuKind::Command, false,
     MenuCommand::SetReferencePoint},
    {"ClearReferenceItem", "ToolsMenu", "УБРАТЬ ОПОРНУЮ ТОЧКУ", MenuKind::Command, false,
     MenuCommand::ClearReferencePoint},
    {"DataWatchItem", "ToolsMenu", "КОНТРОЛЬ ДАННЫХ", MenuKind::Command, false, MenuCommand::ToggleDataWatch},
    {"TrailsMenu", "ToolsMenu", "СЛЕДЫ", MenuKind::Submenu, false},
    {"TrailsOff", "TrailsMenu", "ВЫКЛ", MenuKind::Command, false, MenuCommand::TrailsOff},
    {"Trails30S", "TrailsMenu", "30 С", MenuKind::Command, false, MenuCommand::Trails30S},
    {"Trails1Min", "TrailsMenu", "1 МИН", MenuKind::Command, false, MenuCommand::Trails1Min},
    {"Trails3Min", "TrailsMenu", "3 МИН", MenuKind::Command, false, MenuCommand::Trails3Min},
    {"ThreatsItem", "ToolsMenu", "ЗОНЫ ПОРАЖЕНИЯ", MenuKind::Command, false, MenuCommand::ToggleThreats},
    {"DimMenu", "ToolsMenu", "ЗАТЕМНИТЬ КАРТУ", MenuKind::Submenu, false},
    {"DimOff", "DimMenu", "ВЫКЛ", MenuKind::Command, false, MenuCommand::DimOff},
    {"Dim25", "DimMenu", "25 %", MenuKind::Command, false, MenuCommand::Dim25},
    {"Dim50", "DimMenu", "50 %", MenuKind::Command, false, MenuCommand::Dim50},
    {"Dim75", "DimMenu", "75 %", MenuKind::Command, false, MenuCommand::Dim75},
    {"UnitListItem", "ToolsMenu", "СПИСОК ОБЪЕКТОВ", MenuKind::Command, false, MenuCommand::ToggleUnitList},
});

struct CaptionPair {
  std::string_view name;
  std::string_view english;
  std::string_view russian;
};

// The items a caption set renames; the others keep their initial captions.
inline constexpr auto kCaptionSets = std::to_array<CaptionPair>({
    {"N1", "OPTIONS", "НАСТРОЙКИ"},
    {"N2", "LANGUAGE", "ВЫБОР ЯЗЫКА"},
    {"N3", "VIEW", "ВИД"},
    {"N4", "NET SETUP", "НАСТРОЙКИ СЕТИ"},
    {"N5", "View All", "Отображать Всех"},
    {"N6", ">I< and Blue Coalition", ">Я< и синяя коалиция"},
    {"N7", ">I< and Red Coalition", ">Я< и красная коалиция"},
    {"N8", "Only >I<", "Только >Я<"},
    {"N10", "TRACK", "ОТСЛЕЖИВАТЬ"},
    {"N11", "SCALE -", "МАСШТАБ -"},
    {"N12", "SCALE +", "МАСШТАБ +"},
    {"N13", "ROUTE", "МАРШРУТ"},
    {"N14", "CLEAN", "ОЧИСТИТЬ"},
    {"N15", "MAP SELECT", "ВЫБОР КАРТЫ"},
    {"N16", "NTTR", "НЕВАДА"},
    {"N17", "CAUCASUS", "КАВКАЗ"},
    {"N18", "Icons Size", "Размер значков"},
    {"ToolsMenu", "TOOLS", "ИНСТРУМЕНТЫ"},
    {"PositionItem", "POSITION", "КООРДИНАТЫ"},
    {"MeasureItem", "MEASURE", "ИЗМЕРЕНИЕ"},
    {"RingsMenu", "RANGE RINGS", "КОЛЬЦА ДАЛЬНОСТИ"},
    {"RingsOff", "OFF", "ВЫКЛ"},
    {"Rings10Km", "10 KM", "10 КМ"},
    {"Rings20Km", "20 KM", "20 КМ"},
    {"Rings50Km", "50 KM", "50 КМ"},
    {"Rings10Nm", "10 NM", "10 МИЛЬ"},
    {"Rings20Nm", "20 NM", "20 МИЛЬ"},
    {"SetReferenceItem", "SET REFERENCE POINT", "ЗАДАТЬ ОПОРНУЮ ТОЧКУ"},
    {"ClearReferenceItem", "CLEAR REFERENCE POINT", "УБРАТЬ ОПОРНУЮ ТОЧКУ"},
    {"DataWatchItem", "DATA WATCH", "КОНТРОЛЬ ДАННЫХ"},
    {"TrailsMenu", "TRAILS", "СЛЕДЫ"},
    {"TrailsOff", "OFF", "ВЫКЛ"},
    {"Trails30S", "30 S", "30 С"},
    {"Trails1Min", "1 MIN", "1 МИН"},
    {"Trails3Min", "3 MIN", "3 МИН"},
    {"ThreatsItem", "THREAT RINGS", "ЗОНЫ ПОРАЖЕНИЯ"},
    {"DimMenu", "DIM MAP", "ЗАТЕМНИТЬ КАРТУ"},
    {"DimOff", "OFF", "ВЫКЛ"},
    {"Dim25", "25 %", "25 %"},
    {"Dim50", "50 %", "50 %"},
    {"Dim75", "75 %", "75 %"},
    {"UnitListItem", "UNIT LIST", "СПИСОК ОБЪЕКТОВ"},
});

// The range ring choices of the RANGE RINGS menu: item, step and unit (a step of 0 is no rings).
struct RingChoice {
  std::string_view item;
  MenuCommand command;
  double step;
  bool nauticalMiles;
};
inline constexpr RingChoice kRingChoices[] = {
    {"RingsOff", MenuCommand::RingsOff, 0, false},    {"Rings10Km", MenuCommand::Rings10Km, 10, false},
    {"Rings20Km", MenuCommand::Rings20Km, 20, false}, {"Rings50Km", MenuCommand::Rings50Km, 50, false},
    {"Rings10Nm", MenuCommand::Rings10Nm, 10, true},  {"Rings20Nm", MenuCommand::Rings20Nm, 20, true},
};

// The choices of the TRAILS menu (seconds, 0 off) and of the DIM MAP menu (percent, 0 off).
struct ValueChoice {
  std::string_view item;
  MenuCommand command;
  int value;
};
inline constexpr ValueChoice kTrailChoices[] = {
    {"TrailsOff", MenuCommand::TrailsOff, 0},
    {"Trails30S", MenuCommand::Trails30S, 30},
    {"Trails1Min", MenuCommand::Trails1Min, 60},
    {"Trails3Min", MenuCommand::Trails3Min, 180},
};
inline constexpr ValueChoice kDimChoices[] = {
    {"DimOff", MenuCommand::DimOff, 0},
    {"Dim25", MenuCommand::Dim25, 25},
    {"Dim50", MenuCommand::Dim50, 50},
    {"Dim75", MenuCommand::Dim75, 75},
};

}  // namespace vostrell::session
