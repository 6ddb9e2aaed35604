// The marks of the menu items (checked, drawn as their group's default) and the caption set the menu
// shows, kept by the session and synced from its settings; the menu bar reads them by command.
#pragma once

#include <map>
#include <optional>

#include "session/menu_table.h"
#include "session/roles.h"
#include "session/settings.h"

namespace vostrell::session {

// The mark of a menu item: checked, and drawn as its group's default (bold).
struct MenuMark {
  bool marked = false;
  bool isDefault = false;
  bool operator==(const MenuMark&) const = default;
};

class MenuMarks {
 public:
  // The items the menu table marks at first, marked as their group's default.
  MenuMarks();

  // The mark of the item that runs `command` (none for an item that has never been marked).
  MenuMark Of(MenuCommand command) const;
  void Set(MenuCommand command, bool marked, bool isDefault);
  // Marks the item of `group` that stands for `chosen` and unmarks the others; the marked item is
  // also the default where `asDefault`.
  void Choose(MenuGroup group, int chosen, bool asDefault);
  // Marks the map item of `terrain`; the map items keep whatever default state they had.
  void ChooseMap(maps::Terrain terrain);
  // The TOOLS menu's marks from the tool settings and whether measuring is on.
  void SyncTools(const ToolSettings& tools, bool measureOn);

  // The caption set applied to the menu, none while the initial captions stand.
  std::optional<Language> CaptionLanguage() const { return captionLanguage_; }
  void ApplyCaptionSet(Language language);

 private:
  std::map<MenuCommand, MenuMark> marks_;
  std::optional<Language> captionLanguage_;
};

}  // namespace vostrell::session
