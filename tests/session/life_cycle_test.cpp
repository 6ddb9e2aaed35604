// The start-up and close sequences' decisions, with the file, socket and screen steps stood in for
// by recording callbacks.
#include "session/life_cycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/user_error.h"
#include "session/menu_marks.h"

namespace vostrell::session {
namespace {

// Drives RunStartup, RunClose and CloseGate through scripted cases and compares the calls they
// make, in order, with the calls expected. A callback appends its name to a local step list before
// it throws base::UserError, so a failing step still shows in the list. For start-up the outcome
// is also read back from the MapSession, through its caption language, menu marks and current
// settings. The gate takes no callbacks: its test is one running script in which each expectation
// depends on the calls before it.
struct StartupCase {
  const char* name;
  bool typesFail;
  bool bindFails;
  Settings settings;
  std::vector<std::string> expectedSteps;
  bool settingsRead, listening;
  // Empty when no language was applied: the settings were never reached, or uiLanguage matches no
  // Language, as 7 does below.
  std::optional<Language> captionLanguage;
  // Stays false for the port in use although trackOwn is 1 there, while the captions and view
  // filter of the same settings are already applied: tracking takes effect only once the listener
  // is open.
  bool trackMarked;
  const char* viewFilterItem;  // the marked view filter item
};

TEST(StartupSequence, AFailingStepEndsTheSequenceThere) {
  Settings english{.udpPort = 6025, .uiLanguage = 0, .viewFilter = 1, .trackOwn = 1};
  // A viewFilter of 9 selects no item, so N5, which is marked before any settings are applied,
  // keeps its mark and the sequence still goes on to listen.
  Settings russianOddFilter{.udpPort = 6025, .uiLanguage = 1, .viewFilter = 9, .trackOwn = 1};
  Settings oddLanguage{.udpPort = 6025, .uiLanguage = 7, .viewFilter = 3, .trackOwn = 0};
  const StartupCase cases[] = {
      {"all steps",
       false,
       false,
       english,
       {"types", "settings", "listen 6025"},
       true,
       true,
       Language::English,
       true,
       "N7"},
      {"no type file", true, false, english, {"types"}, false, false, std::nullopt, false, "N5"},
      {"port in use",
       false,
       true,
       english,
       {"types", "settings", "listen 6025"},
       true,
       false,
       Language::English,
       false,
       "N7"},
      {"values without a meaning",
       false,
       false,
       russianOddFilter,
       {"types", "settings", "listen 6025"},
       true,
       true,
       Language::Russian,
       true,
       "N5"},
      {"language 7 keeps the first captions",
       false,
       false,
       oddLanguage,
       {"types", "settings", "listen 6025"},
       true,
       true,
       std::nullopt,
       false,
       "N8"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    MapSession session;
    std::vector<std::string> steps;
    // A UserError from a callback has to come back in result.error; if it left RunStartup, the
    // checks below would not run.
    const StartupResult result =
        RunStartup(session, {.loadUnitTypes =
                                 [&] {
                                   steps.push_back("types");
                                   if (c.typesFail) throw base::UserError("The specified file was not found");
                                 },
                             .readSettings =
                                 [&] {
                                   steps.push_back("settings");
                                   return c.settings;
                                 },
                             .openListener =
                                 [&](std::uint16_t port) {
                                   // The port is part of the step text, so comparing the steps
                                   // also shows that udpPort from the settings just read reaches
                                   // the listener.
                                   steps.push_back("listen " + std::to_string(port));
                                   if (c.bindFails) throw base::UserError("Could not bind socket.");
                                 }});
    EXPECT_EQ(steps, c.expectedSteps);
    EXPECT_EQ(result.settingsRead, c.settingsRead);
    EXPECT_EQ(result.listening, c.listening);
    EXPECT_EQ(result.error.has_value(), c.typesFail || c.bindFails);
    EXPECT_EQ(session.CaptionLanguage(), c.captionLanguage);
    EXPECT_EQ(MarkOfItem(session, "N10").marked, c.trackMarked);
    // Checking all four items catches a second mark left on as well as a missing one. The
    // std::string makes this a comparison of text, not of pointers.
    for (const char* item : {"N5", "N6", "N7", "N8"})
      EXPECT_EQ(MarkOfItem(session, item).marked, std::string(item) == c.viewFilterItem) << item;
    if (!c.settingsRead) {
      EXPECT_EQ(session.CurrentSettings(), Settings{});
    }
  }
}

TEST(CloseSequence, AFailedWriteKeepsTheWindowOpenUnlessASignalAskedToClose) {
  struct Case {
    const char* name;
    bool settingsRead, listening, writeFails, bySignal;
    CloseOutcome outcome;
    std::vector<std::string> steps;
  } cases[] = {
      {"normal close", true, true, false, false, CloseOutcome::Close, {"stop", "write"}},
      {"settings never read", false, true, false, false, CloseOutcome::Close, {"stop"}},
      {"write fails", true, true, true, false, CloseOutcome::StayOpen, {"stop", "write", "restart"}},
      {"write fails without a listener", true, false, true, false, CloseOutcome::StayOpen, {"stop", "write"}},
      {"write fails on a signal", true, true, true, true, CloseOutcome::EndWithError, {"stop", "write"}},
      {"signal close", true, true, false, true, CloseOutcome::Close, {"stop", "write"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> steps;
    const CloseResult result = RunClose(c.settingsRead, c.bySignal,
                                        {.stopListener =
                                             [&] {
                                               steps.push_back("stop");
                                               // Tells RunClose whether there was a listener to
                                               // stop. After a failed write it restarts one only if
                                               // this was true and the window stays open.
                                               return c.listening;
                                             },
                                         .writeSettings =
                                             [&] {
                                               steps.push_back("write");
                                               if (c.writeFails)
                                                 throw base::UserError("Unable to write to x.ini");
                                             },
                                         .restartListener = [&] { steps.push_back("restart"); }});
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(steps, c.steps);
    // The message is reported for both failing outcomes, StayOpen and EndWithError, and is empty
    // otherwise.
    EXPECT_EQ(result.error, c.writeFails ? "Unable to write to x.ini" : "");
  }
}

TEST(CloseGate, ACloseWaitsForStartUpLoadsAndMessageBoxes) {
  CloseGate gate;
  // A refused request is not lost: it stays pending and falls due once nothing holds it back.
  EXPECT_FALSE(gate.Request(true)) << "start-up is still running";
  gate.SetStartupEnded();
  EXPECT_TRUE(gate.Due());
  EXPECT_TRUE(gate.BySignal());
  // Marks the pending request as taken up, so the same close does not fall due twice.
  gate.Started();
  EXPECT_FALSE(gate.Pending());

  gate.SetLoading(true);
  EXPECT_FALSE(gate.Request(false));
  // The box opens before the load ends, so the two overlap and the end of the load alone must not
  // release the close.
  gate.BoxOpened();
  gate.SetLoading(false);
  EXPECT_FALSE(gate.Due()) << "a message box is still up";
  gate.BoxClosed();
  EXPECT_TRUE(gate.Due());
  gate.Started();
  // With start-up ended, no load running and no box open, a request is granted at once.
  EXPECT_TRUE(gate.Request(false));
}

}  // namespace
}  // namespace vostrell::session
