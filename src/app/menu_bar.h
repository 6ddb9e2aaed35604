// The window's menu bar, built from the menu table: one action per item, named by the item's
// object name, each running its command; marks and captions follow the session.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/map_session.h"

class QAction;
class QMenuBar;

namespace vostrell::app {

class MenuBar : public QObject {
 public:
  MenuBar(QMenuBar* bar, std::function<void(session::MenuCommand)> run);
  // A menu item by its object name ("N16", "x21", "EN1"); submenus by their menu action.
  QAction* Item(std::string_view name) const;
  // Sets every check mark, bold default and caption from the session.
  void Sync(const session::MapSession& session);
  // The mark of a command the shell runs itself (WEB VIEW: whether the web view serves) comes from
  // `marked` rather than from the session.
  void SetShellMark(session::MenuCommand command, std::function<bool()> marked);

 private:
  std::map<std::string, QAction*, std::less<>> items_;
  // The items with a mark, and the items a caption set renames, in table order.
  std::vector<std::pair<QAction*, session::MenuCommand>> checkable_;
  std::vector<std::pair<QAction*, const base::Bilingual<std::string_view>*>> captioned_;
  std::map<session::MenuCommand, std::function<bool()>> shellMarks_;
};

}  // namespace vostrell::app
