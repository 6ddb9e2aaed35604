// The menu tree of the main window in display order, with its design captions and the two caption
// sets (English and Russian) between which the interface language switches.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vostrell::app {

enum class MenuKind { Submenu, Command, Separator };

struct MenuItemDef {
  std::string_view name;    // design name: "N1", "EN1", "x11", ...
  std::string_view parent;  // "" for the menu bar
  std::string_view design;  // caption until a caption set is applied (UTF-8)
  MenuKind kind;
  bool designMarked;        // marked (and default) in the design
};

// Sized by its entries: an unfilled slot would become an unnamed menu on the menu bar.
inline constexpr auto kMenuTree = std::to_array<MenuItemDef>({
    {"N1", "", "НАСТРОЙКИ", MenuKind::Submenu, false},
    {"N2", "N1", "ВЫБОР ЯЗЫКА", MenuKind::Submenu, false},
    {"EN1", "N2", "EN", MenuKind::Command, false},
    {"RU1", "N2", "RU", MenuKind::Command, true},
    {"N4", "N1", "НАСТРОЙКИ СЕТИ", MenuKind::Command, false},
    {"N13", "N1", "МАРШРУТ", MenuKind::Submenu, false},
    {"N14", "N13", "ОЧИСТИТЬ", MenuKind::Command, false},
    {"N15", "N1", "ВЫБОР КАРТЫ", MenuKind::Submenu, false},
    {"N16", "N15", "НЕВАДА (в разработке)", MenuKind::Command, false},
    {"N17", "N15", "КАВКАЗ", MenuKind::Command, false},
    {"N3", "", "ВИД", MenuKind::Submenu, false},
    {"N5", "N3", "ОТОБРАЖАТЬ ВСЕХ", MenuKind::Command, true},
    {"N6", "N3", ">Я< И СИНИЕ", MenuKind::Command, false},
    {"N7", "N3", ">Я< И КРАСНЫЕ", MenuKind::Command, false},
    {"N8", "N3", "ТОЛЬКО >Я<", MenuKind::Command, false},
    {"N9", "N3", "-", MenuKind::Separator, false},
    {"N10", "N3", "ОТСЛЕЖИВАТЬ", MenuKind::Command, false},
    {"N19", "N3", "-", MenuKind::Separator, false},
    {"N18", "N3", "Размер значков", MenuKind::Submenu, false},
    {"x11", "N18", "x1", MenuKind::Command, true},
    {"x21", "N18", "x2", MenuKind::Command, false},
    {"x31", "N18", "x3", MenuKind::Command, false},
    {"N11", "", "МАСШТАБ -", MenuKind::Command, false},
    {"N12", "", "МАСШТАБ +", MenuKind::Command, false},
});

struct CaptionPair {
  std::string_view name;
  std::string_view english;
  std::string_view russian;
};

// The seventeen items a caption set renames; the others keep their design captions.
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
});

// The caption of an item in language 0 (English) or 1 (Russian); nothing for items a caption set
// leaves alone.
std::optional<std::string_view> CaptionOf(std::string_view name, int language);

}  // namespace vostrell::app
