/*
 * Checks how the picked object and the info text's current visibility together decide whether the
 * text is shown, kept or hidden, and where the text lands in scene coordinates once it is shown.
 */
#include "view/hover_info.h"

#include <gtest/gtest.h>

namespace vostrell::view {
namespace {

TEST(Inspection, FollowsTheInfoTextStateTable) {
  Scene s;
  // 1003 children give indexes 0 to 1002, so both marker cases exist: child 1001 must yield number
  // 1 and child 1002 number 2, while child 5 counts as a plain icon.
  for (int i = 0; i < 1003; ++i) s.iconSprites.AddChild(ObjectKind::Sprite);
  const SceneObject* icon = &s.iconSprites.Child(5);
  const SceneObject* marker = &s.iconSprites.Child(1001);
  const SceneObject* other = &s.iconSprites.Child(1002);
  struct Case {
    bool shown;
    const SceneObject* picked;
    InfoAction action;
    int number;
  } cases[] = {
      {false, marker, InfoAction::Show, 1},         {false, other, InfoAction::Show, 2},
      {false, icon, InfoAction::Keep, 0},           {false, nullptr, InfoAction::Hide, 0},
      {false, &s.iconSprites, InfoAction::Hide, 0}, {false, &s.routeLine, InfoAction::Hide, 0},
      {true, marker, InfoAction::Keep, 0},          {true, icon, InfoAction::Keep, 0},
      {true, nullptr, InfoAction::Hide, 0},         {true, &s.routeLine, InfoAction::Hide, 0},
      {true, &s.iconSprites, InfoAction::Hide, 0},
  };
  for (const auto& c : cases) {
    s.hoverText.SetVisible(c.shown);
    const Inspection r = Inspect(s, c.picked);
    EXPECT_EQ(r.action, c.action) << c.shown << " " << (c.picked ? c.picked->IndexInParent() : -2);
    EXPECT_EQ(r.markerNumber, c.number);
  }
}

TEST(Inspection, TextSitsBelowRightOfThePointerAtAFixedScenePlace) {
  Scene s;
  s.camera.SetXY(100, 50);
  ShowInfoText(s, InfoText(u"Batumi UGSB", u"Elev 10 m"), 200, 300, 600);
  EXPECT_EQ(s.hoverText.Text(), u"Batumi UGSB\n\rElev 10 m");
  // Scene x is 200 + 100 (camera) + 15 = 315. Window y runs down and scene y up, so y is 600 - 300
  // + 50 - 15 = 335.
  EXPECT_EQ(s.hoverText.Position().x, 315);
  EXPECT_EQ(s.hoverText.Position().y, 335);
  EXPECT_TRUE(s.hoverText.Visible());
}

}  // namespace
}  // namespace vostrell::view
