// The interface's two languages and every text the program shows in both, as English and Russian
// pairs: one table, picked by language (the menu's captions are in the menu table).
#pragma once

#include <cstdint>
#include <string_view>

namespace vostrell::base {

enum class Language : std::uint8_t { English, Russian };

// A text in both languages.
template <class Text>
struct Bilingual {
  Text english;
  Text russian;
  constexpr const Text& Pick(Language language) const {
    return language == Language::Russian ? russian : english;
  }
};

using Text16 = Bilingual<std::u16string_view>;

// "3 labels hidden" / "скрыто меток: 3": the words before and after the count.
struct HiddenLabelsWording {
  std::u16string_view before, afterOne, afterMany;
};

namespace texts {

// Units after a number.
inline constexpr Text16 kKm{u" km", u" км"};
inline constexpr Text16 kNauticalMiles{u" NM", u" миль"};
inline constexpr Text16 kSeconds{u" s", u" с"};

// The data watch's warning: "NO DATA 5 s".
inline constexpr Text16 kNoData{u"NO DATA ", u"НЕТ ДАННЫХ "};
// The reference point's readout prefix and the label of its symbol.
inline constexpr Text16 kReferencePrefix{u"REF ", u"ОТ ОП "};
inline constexpr Text16 kReferenceLabel{u"REF", u"ОП"};
// Why a reference click placed nothing: it lay outside the terrain frame's valid area.
inline constexpr Text16 kReferenceRefused{u"OUTSIDE THE MAP AREA: REFERENCE POINT NOT SET",
                                          u"ВНЕ ОБЛАСТИ КАРТЫ: ОПОРНАЯ ТОЧКА НЕ УСТАНОВЛЕНА"};

// The unit list: caption, filter hint, column headers in column order, and the coalitions.
inline constexpr Text16 kUnitListTitle{u"UNIT LIST", u"СПИСОК ОБЪЕКТОВ"};
inline constexpr Text16 kUnitListFilterHint{u"FILTER", u"ФИЛЬТР"};
// The caption's count when the icon pool cut units off: "1001 of 1501 shown".
inline constexpr Text16 kUnitListCountOf{u" of ", u" из "};
inline constexpr Text16 kUnitListCountShown{u" shown", u" показано"};
inline constexpr Text16 kUnitListHeaders[] = {
    {u"COALITION", u"КОАЛИЦИЯ"}, {u"TYPE", u"ТИП"},       {u"LATITUDE", u"ШИРОТА"},
    {u"LONGITUDE", u"ДОЛГОТА"},  {u"BEARING", u"ПЕЛЕНГ"}, {u"DISTANCE", u"ДАЛЬНОСТЬ"},
};
inline constexpr Text16 kOwnCoalition{u">I<", u">Я<"};
inline constexpr Text16 kRedCoalition{u"RED", u"КРАСНЫЙ"};
inline constexpr Text16 kBlueCoalition{u"BLUE", u"СИНИЙ"};

// Unit labels: the levels of the LABELS choice, the overlay's count of hidden labels, the ground
// speed's unit (knots in English, km/h in Russian) and the bullseye's prefix.
inline constexpr Text16 kLabelLevels[] = {
    {u"OFF", u"ВЫКЛ"},
    {u"TYPE", u"ТИП"},
    {u"TYPE + SPEED", u"ТИП + СКОРОСТЬ"},
    {u"TYPE + SPEED + BULLSEYE", u"ТИП + СКОРОСТЬ + ОП"},
};
inline constexpr Bilingual<HiddenLabelsWording> kHiddenLabels{{u"", u" label hidden", u" labels hidden"},
                                                              {u"скрыто меток: ", u"", u""}};
inline constexpr Text16 kGroundSpeedUnit{u" kt", u" км/ч"};
inline constexpr Text16 kBullseyePrefix{u"BE ", u"ОП "};

// The question of the side dialog, answered with the coalitions' names.
inline constexpr Text16 kOwnSideQuestion{u"WHICH COALITION DOES YOUR AIRCRAFT FLY WITH?",
                                         u"ЗА КАКУЮ КОАЛИЦИЮ ЛЕТИТ ВАШ САМОЛЁТ?"};
// The threat warning's first word.
inline constexpr Text16 kThreatPrefix{u"THREAT  ", u"УГРОЗА  "};

// The replay's timeline bar: its buttons, the bookmark text's prompt, and the speed's sign.
inline constexpr Text16 kReplayPlay{u"PLAY", u"ПУСК"};
inline constexpr Text16 kReplayPause{u"PAUSE", u"ПАУЗА"};
inline constexpr Text16 kReplayReverse{u"REVERSE", u"НАЗАД"};
inline constexpr Text16 kReplayFrameBack{u"< FRAME", u"< КАДР"};
inline constexpr Text16 kReplayFrameForward{u"FRAME >", u"КАДР >"};
inline constexpr Text16 kReplayBookmark{u"BOOKMARK", u"ЗАКЛАДКА"};
inline constexpr Text16 kReplayBookmarks{u"BOOKMARKS", u"ЗАКЛАДКИ"};
inline constexpr Text16 kReplayBookmarkPrompt{u"BOOKMARK TEXT, ENTER TO ADD",
                                              u"ТЕКСТ ЗАКЛАДКИ, ENTER — ДОБАВИТЬ"};
inline constexpr Text16 kReplayExport{u"EXPORT", u"ЭКСПОРТ"};
inline constexpr Text16 kReplayLive{u"LIVE", u"ЭФИР"};
inline constexpr Text16 kReplaySpeedSign{u"×", u"×"};
inline constexpr Text16 kReplayUtc{u" UTC", u" UTC"};
// The window's line when recording stopped by itself (the disk, the folder); the reason follows.
inline constexpr Text16 kRecordingStopped{u"RECORDING STOPPED: ", u"ЗАПИСЬ ОСТАНОВЛЕНА: "};
// The file dialogs of the recordings.
inline constexpr Text16 kOpenRecordingTitle{u"OPEN RECORDING", u"ОТКРЫТЬ ЗАПИСЬ"};
inline constexpr Text16 kExportRecordingTitle{u"EXPORT", u"ЭКСПОРТ"};
inline constexpr Text16 kRecordingFiles{u"Recordings (*.vrec);;All files (*)",
                                        u"Записи (*.vrec);;Все файлы (*)"};

}  // namespace texts
}  // namespace vostrell::base
