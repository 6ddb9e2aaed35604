/*
 * Keeps the menu marks in a map keyed by command. Group choices walk kMenuTree and write every
 * item of the group through Set, which replaces both flags at once. Nothing here watches the
 * settings, so a caller must run the matching method again after a change.
 */
#include "session/menu_mark_set.h"

namespace vostrell::session {

MenuMarks::MenuMarks() {
  for (const MenuItemDef& def : kMenuTree)
    if (def.initiallyMarked) marks_[def.command] = {true, true};
}

MenuMark MenuMarks::Of(MenuCommand command) const {
  const auto it = marks_.find(command);
  return it == marks_.end() ? MenuMark{} : it->second;
}

void MenuMarks::Set(MenuCommand command, bool marked, bool isDefault) {
  marks_[command] = {marked, isDefault};
}

void MenuMarks::Choose(MenuGroup group, int chosen, bool asDefault) {
  // A value no item stands for unmarks the whole group: 45 trail seconds matches none of 0, 30, 60
  // and 180.
  for (const MenuItemDef& def : kMenuTree)
    if (def.group == group) Set(def.command, def.value == chosen, asDefault && def.value == chosen);
}

void MenuMarks::ChooseMap(maps::Terrain terrain) {
  // Set overwrites both flags, so the old default is read back first.
  for (const MenuItemDef& def : kMenuTree)
    if (def.group == MenuGroup::Map) Set(def.command, def.value == Raw(terrain), Of(def.command).isDefault);
}

void MenuMarks::SyncTools(const ToolSettings& t, bool measureOn) {
  Set(MenuCommand::TogglePosition, t.position, false);
  Set(MenuCommand::ToggleMeasure, measureOn, false);
  Set(MenuCommand::ToggleDataWatch, t.dataWatch, false);
  Set(MenuCommand::ToggleRecord, t.record, false);
  for (const MenuItemDef& def : kMenuTree) {
    // Step 10 with unit Nm marks Rings10Nm but not Rings10Km, though both have value 10.
    if (def.group == MenuGroup::RingsKm || def.group == MenuGroup::RingsNm) {
      // No rings is one choice whatever the unit.
      const bool chosen = def.value == 0 ? t.ringsStep == 0
                                         : t.ringsStep == def.value && (t.ringsUnit == RingsUnit::Nm) ==
                                                                           (def.group == MenuGroup::RingsNm);
      Set(def.command, chosen, false);
    }
  }
  Choose(MenuGroup::Trails, t.trailSeconds, false);
  Choose(MenuGroup::Dim, t.dimPercent, false);
  Set(MenuCommand::ToggleThreats, t.threats, false);
  Set(MenuCommand::ToggleUnitList, t.unitList, false);
  Choose(MenuGroup::Labels, t.labels, false);
  Set(MenuCommand::ToggleThreatWarning, t.threatWarning, false);
}

// Until this runs captionLanguage_ is empty, even though the constructor has already marked the
// Russian item.
void MenuMarks::ApplyCaptionSet(Language language) {
  Choose(MenuGroup::Language, Raw(language), true);
  captionLanguage_ = language;
}

}  // namespace vostrell::session
