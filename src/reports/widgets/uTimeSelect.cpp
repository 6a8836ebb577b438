/*
 * Lets the user pick a moment within a measurement's range. A change of the date list or the
 * picker runs ApplyChoice, which has ApplyTimeChoice turn day offset and time of day into the
 * latch; RefreshLabels goes the other way and shows latch and range in the controls. The applying_
 * flag keeps changes made by the program from being taken for the user's.
 */
#include "reports/widgets/uTimeSelect.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include <cmath>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVxDrawCommon.h"

namespace vx {

namespace {
// The double remainder brings times before day zero into one day: -1000 ms gives -1000 + 86400000
// = 86399000, which is 23:59:59.
QTime TimeOfDay(TDateTime t) {
  if (!IsCalendarTime(t)) return QTime(0, 0);
  const std::int64_t ms = DateTimeToMs(t);
  const std::int64_t day = 86400000LL;
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(((ms % day) + day) % day));
}
}  // namespace

TTimeSelect::TTimeSelect(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TTimeSelect"));
  setWindowTitle(GetUiText(683));
  cbDate = new QComboBox(this);
  cbDate->setObjectName(QStringLiteral("cbDate"));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  timeSel = new QTimeEdit(this);
  timeSel->setObjectName(QStringLiteral("timeSel"));
  timeSel->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  pbOk = new QPushButton(GetUiText(684), this);
  pbOk->setObjectName(QStringLiteral("pbOk"));
  pbCancel = new QPushButton(GetUiText(403), this);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(cbDate, 0, 0);
  // Shares the grid cell with cbDate; setZeiten shows one of the two and hides the other.
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(timeSel, 0, 1);
  grid->addWidget(Label2, 1, 0, 1, 2);
  grid->addWidget(Label3, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(pbOk);
  buttons->addWidget(pbCancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  const QColor back = ToQColor(Col32Background), text = ToQColor(Col32Text);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, back);
  pal.setColor(QPalette::WindowText, text);
  setPalette(pal);
  setAutoFillBackground(true);
  connect(pbOk, &QPushButton::clicked, this, [this] { done(1); });
  // Cancel ends with 2, not Qt's Rejected (0), so a caller has to compare the result with 1.
  connect(pbCancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(timeSel, &QTimeEdit::timeChanged, this, [this] { ApplyChoice(); });
  connect(cbDate, &QComboBox::currentIndexChanged, this, [this] { ApplyChoice(); });
  cbDate->hide();
}

void TTimeSelect::SetTimeLatch(TDateTime newTime) {
  timeLatch_ = newTime;
  RefreshLabels();
}

void TTimeSelect::setZeiten(const TTimeRange& range) {
  range_ = range;
  const std::vector<TDateTime> dates = SearchDates(range);
  // Clearing and filling the list emits currentIndexChanged; without the flag ApplyChoice would
  // overwrite the latch from a half-filled list.
  applying_ = true;
  cbDate->clear();
  if (dates.size() <= 1) {
    cbDate->hide();
    Label1->show();
  } else {
    // The item data is the date's index, which ApplyChoice reads back as the day offset.
    for (std::size_t i = 0; i < dates.size(); ++i) cbDate->addItem(FormatDateProgram(dates[i]), static_cast<int>(i));
    cbDate->setCurrentIndex(0);
    cbDate->show();
    Label1->hide();
  }
  applying_ = false;
  RefreshLabels();
}

void TTimeSelect::RefreshLabels() {
  applying_ = true;
  timeSel->setTime(TimeOfDay(timeLatch_));
  applying_ = false;
  Label1->setText(FormatDateProgram(timeLatch_));
  Label2->setText(FormatDateTimeProgram(range_.start) + GetUiText(40));
  Label3->setText(FormatDateTimeProgram(range_.end) + GetUiText(64));
}

void TTimeSelect::ApplyChoice() {
  if (applying_ || !range_.valid) return;
  // isHidden tells whether the list was hidden on purpose; isVisible would also be false while the
  // dialog itself is not yet shown.
  const int offset = cbDate->isHidden() ? 0 : cbDate->currentData().toInt();
  // TDateTime counts in days: 06:00 is 21600000 ms, so 0.25.
  const TDateTime tod = timeSel->time().msecsSinceStartOfDay() / 86400000.0;
  timeLatch_ = ApplyTimeChoice(range_, tod, offset);
  // Shows the time ApplyTimeChoice settled on, which can differ from the one entered; the flag
  // stops setTime from calling back in here.
  applying_ = true;
  timeSel->setTime(TimeOfDay(timeLatch_));
  applying_ = false;
}

}  // namespace vx
