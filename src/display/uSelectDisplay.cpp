/*
 * Holds the picker's selection, supplies the names and descriptions of display values, and packs
 * the choice into one number for the main window. SetCurrentId sets the target slot and starting
 * id, clicks and keys then move the selection along the row table, and SendOk or SendCancel posts
 * the result. DisplayChosen unpacks that number on the receiving side. Clicks need a row height
 * from SetTextHeight first, and sending needs a window handle from SetMeHa.
 */
#include "display/uSelectDisplay.h"

#include <cstdlib>

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

// Key relies on this order: row 0 is a heading and row 1 and the last row are selectable, since
// Home and End jump there without checking. Ids other than -1 must stay unique, or CurrentRow
// finds the wrong row.
const std::array<TPickerRow, kPickerRows> kPickerRows_ = {{
    {-1, 438},  {2, 411},   {3, 412},  {12, 421},  {15, 710},   {-1, 439},   {1, 410},   {-1, 389},
    {16, 1110}, {17, 304},  {18, 301}, {-1, 1036}, {4, 413},    {5, 414},    {-1, 1039}, {7, 416},
    {6, 415},   {-1, 1037}, {8, 417},  {9, 418},   {10, 419},   {11, 420},   {-1, 1038}, {13, 422},
    {14, 423},  {19, 422},  {20, 423}, {-1, 366},  {201, 1180}, {202, 1182}, {0, 1155},
}};

namespace {
QString T(int id, int lang) { return GetUiTextByLang(id, lang); }
// Takes text by value because replace changes it in place; each %s in it is filled with the same
// argument.
QString WithArg(QString text, const QString& arg) { return text.replace(QStringLiteral("%s"), arg); }
const QString kBr = QStringLiteral("\r\n");
}  // namespace

bool DisplayChosen(std::intptr_t arg, TDisplaySlots& displaySlots) {
  // Cancel arrives as -1 and ends here. Id 0 is still a valid choice, because its slot bits make
  // the number positive: slot 1 with id 0 is 65536.
  if (arg <= 0) return false;
  const int id = static_cast<int>(arg & 0xFF);
  const int slot = static_cast<int>((arg >> 16) & 0xFF);
  if (slot < 1 || slot > 4) return false;
  displaySlots.ids[slot - 1] = id;
  return true;
}

std::intptr_t EncodeDisplayChoice(int targetSlot, int id) {
  // Slot 2 with id 201 gives 131072 + 201 = 131273. The id is added without a mask, so it must lie
  // in 0..255 to leave the slot bits intact.
  return (static_cast<std::intptr_t>(targetSlot & 0xF) << 16) + id;
}

QString GetDisplayValueName(int id, const TVXPreset& p, int lang) {
  // Ids 0 to 12 follow the catalogue numbers in sequence, so id 2 gives 411. Some names differ
  // from the list's own texts: id 0 is 409 here but 1155 in the table.
  if (id >= 0 && id <= 12) return T(409 + id, lang);
  switch (id) {
    case 13: return WithArg(T(422, lang), FilterLetter(p.messungen[0].Filter));
    case 14: return WithArg(T(423, lang), FilterLetter(p.messungen[0].Filter));
    case 19: return WithArg(T(422, lang), FilterLetter(p.messungen[2].Filter));
    case 20: return WithArg(T(423, lang), FilterLetter(p.messungen[2].Filter));
    case 15: return T(710, lang);
    case 16: return T(389, lang);
    case 17: return T(304, lang);
    case 18: return T(301, lang);
    case 201: return T(1180, lang);
    case 202: return T(1182, lang);
    default: return QString();
  }
}

QString GetDisplayValueInfo(int id, const TVXPreset& p, int lang, int leqDauer, int leqKDauer,
                            const QString& leqKLabel) {
  const TPresetMessung& m1 = p.messungen[0];
  const TPresetMessung& m2 = p.messungen[1];
  const QString l1 = FilterLetter(m1.Filter), l3 = FilterLetter(p.messungen[2].Filter);
  // With a Dauer of -2, value 2 is described by the text of 15. Only the local copy of id changes.
  if (id == 2 && m1.Dauer == -2) id = 15;
  switch (id) {
    case 0: return T(139, lang);
    case 1: return LeqDefinitionText(m2, false, lang) + kBr + kBr + WithArg(T(143, lang), QString::number(leqKDauer));
    case 2:
    case 3: {
      QString t = LeqDefinitionText(m1, true, lang) + kBr + kBr;
      if (m1.Dauer <= 0) {
        QString t141 = T(141, lang);
        // Whole minutes, with the sign dropped: -300 gives 5 and 90 gives 1. The number fills the
        // %s if the catalogue text has one and is appended otherwise.
        const QString minutes = QString::number(std::abs(leqDauer) / 60);
        if (t141.contains(QStringLiteral("%s")))
          t141.replace(QStringLiteral("%s"), minutes);
        else
          t141 += minutes;
        t += t141 + T(142, lang);
      } else {
        t += T(140, lang);
      }
      return t;
    }
    case 4: return T(146, lang);
    case 5:
      return T(147, lang) + leqKLabel + QLatin1Char(')') + kBr + kBr + T(148, lang) + QString::number(leqKDauer) +
             T(149, lang);
    case 6: return WithArg(T(127, lang), LeqDefinitionText(m2, false, lang)) + kBr + kBr + kBr + T(151, lang);
    case 7: return T(150, lang);
    case 8: return T(152, lang);
    case 9: return T(131, lang) + leqKLabel + QLatin1Char(')') + kBr + kBr + T(153, lang);
    case 10: return T(154, lang);
    case 11: return T(133, lang) + leqKLabel + QLatin1Char(')') + kBr + kBr + T(155, lang);
    case 12: return T(156, lang);
    case 13: return WithArg(T(157, lang), l1);
    case 14: return WithArg(T(158, lang), l1);
    case 15: return T(711, lang);
    case 16:
    case 17:
    case 18:
      return GetDisplayValueName(id, p, lang) + kBr + kBr + WithArg(T(1040 + (id - 16), lang), QStringLiteral("dB"));
    case 19: return WithArg(T(157, lang), l3);
    case 20: return WithArg(T(158, lang), l3);
    case 101: return T(159, lang);
    case 102: return WithArg(T(160, lang), l1);
    case 103: return WithArg(T(160, lang), l3);
    case 201:
    case 202: return T(1181, lang);
    default: return QString();
  }
}

TSelectDisplayLogic::TSelectDisplayLogic(int ppi) { SetDpi(ppi); }

// 96 ppi is scale 1, so 144 gives 1.5; zero or a negative ppi counts as 96.
void TSelectDisplayLogic::SetDpi(int ppi) { mySf = (ppi > 0 ? ppi : 96) / 96.0; }

int TSelectDisplayLogic::FontHeight() const { return Round32(-12.375 * mySf); }

int TSelectDisplayLogic::SetCurrentId(int newId, int targetId) {
  // Stored even when it is no slot. A target of 0 selects id 0, and DisplayChosen then refuses
  // what SendOk posts.
  myTargetId = targetId;
  static const int kCaptions[4] = {94, 93, 90, 91};
  if (targetId >= 1 && targetId <= 4) {
    currentId = newId;
    return kCaptions[targetId - 1];
  }
  currentId = 0;
  return 92;
}

void TSelectDisplayLogic::SetTextHeight(int textHeight) { yStep = Round32(textHeight * 1.1); }

int TSelectDisplayLogic::CurrentRow() const {
  int n = -1;
  for (int i = 0; i < kPickerRows; ++i)
    if (kPickerRows_[i].id == currentId) n = i;
  return n;
}

bool TSelectDisplayLogic::ClickList(int y, int clientHeight) {
  // Ten pixels at the top and bottom are margin. The yStep test prevents a division by zero before
  // SetTextHeight has run. With a step of 22, y 54 hits row 2.
  if (y < 10 || y > clientHeight - 10 || yStep < 1) return false;
  const int row = (y - 10) / yStep;
  if (row >= kPickerRows) return false;
  const int id = kPickerRows_[row].id;
  // Headings and the row already selected count as no change.
  if (id < 0 || id == currentId) return false;
  currentId = id;
  return true;
}

bool TSelectDisplayLogic::Key(TPickerKey key) {
  int n = CurrentRow();
  switch (key) {
    case TPickerKey::Up:
      if (n >= 0) {
        --n;
        while (n > 1 && kPickerRows_[n].id < 0) --n;
        if (n < 1) n = 1;
      }
      break;
    case TPickerKey::Down:
      if (n < 0) {
        n = 1;
      } else {
        ++n;
        while (n < kPickerRows - 1 && kPickerRows_[n].id < 0) ++n;
        if (n > kPickerRows - 1) n = kPickerRows - 1;
      }
      break;
    case TPickerKey::Home: n = 1; break;
    case TPickerKey::End: n = kPickerRows - 1; break;
    case TPickerKey::Enter: SendOk(); return true;
    case TPickerKey::Escape: SendCancel(); return true;
    case TPickerKey::Other: return false;
  }
  // n is still -1 after Up with no matching row; the selection then stays as it was.
  if (n >= 0) currentId = kPickerRows_[n].id;
  return true;
}

bool TSelectDisplayLogic::SendOk() {
  if (currentId < 0 || !IsWindow(myMeHa)) return false;
  return PostCommand(myMeHa, kCmdDisplayChosen, EncodeDisplayChoice(myTargetId, currentId));
}

bool TSelectDisplayLogic::SendCancel() {
  if (!IsWindow(myMeHa)) return false;
  return PostCommand(myMeHa, kCmdDisplayChosen, -1);
}

}  // namespace vx
