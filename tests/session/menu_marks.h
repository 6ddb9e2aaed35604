// Menu marks as the menu bar shows them: looked up by the item's object name through the menu table.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "session/map_session.h"

namespace vostrell::session {

inline MenuMark MarkOfItem(const MapSession& session, std::string_view name) {
  for (const MenuItemDef& def : kMenuTree)
    if (def.name == name) return session.MarkOf(def.command);
  ADD_FAILURE() << "no menu item " << name;
  return {};
}

}  // namespace vostrell::session
