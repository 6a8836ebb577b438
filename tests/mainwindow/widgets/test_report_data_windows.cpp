// The report-data dialog and the notes editor as windows, opened through the main window's
// protocol service as the running program opens them: Apply stores into the settings measurement
// and the default measurement file, Cancel and Escape store nothing, Enter in a memo breaks the
// line, Reset per page, import with the page it shows (an enciphered file through its password),
// the notes' change state and codes 28/29, the question about open notes, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "common/uMainStrings.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainProtocol.h"
#include "mainwindow/widgets/uReportDataWindows.h"
#include "reports/widgets/uHinweise.h"
#include "reports/widgets/uMessProtokoll.h"
#include "support/ReportFixtures.h"
#include "support/Screenshots.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// Both events go out through sendEvent, so everything the key sets off has finished when this
// returns. The widget must outlive its own press: the release is still sent to it after an Escape
// has ended its window. Letter keys need `text`, because an editor inserts the event's text and
// not the key code.
void Key(QWidget* w, int key, const QString& text = QString()) {
  w->setFocus();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Presses and releases at the widget's centre, so the release lies inside it and counts as a
// click. The release names LeftButton as its cause but NoButton as still held.
void Click(QWidget* w) {
  const QPointF local(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// The notes editor while it is shown (an ended one is hidden before it goes).
THinweise* ShownNotes(QWidget& parent) {
  for (THinweise* n : parent.findChildren<THinweise*>())
    if (n->isVisible()) return n;
  // Null means no editor is on screen, though a hidden one may still be a child of the parent.
  return nullptr;
}

// A file of the import page's tree chosen as a click chooses it.
void Select(TMessProtokollEingabe& d, const QString& path) {
  // Setting the current index in code emits no clicked signal, so the preview has to be refreshed
  // by hand afterwards.
  d.fs2->setCurrentIndex(d.model->index(path));
  d.UpdateImportPreview();
}

// The main window's answers to the message dialog.
struct AnsweringView : IMainView {
  // A test that sets no answer behaves as if the message had been closed without a choice.
  int answer = kMsgClosed;
  QStringList asked;
  int ShowMyMessage(const QString& text, const QString& header, const QString&, const QString&,
                    const QString&) override {
    // Header and text are kept in one string, so a single comparison checks both, and the list's
    // size tells how often a question was put.
    asked << header + QStringLiteral(" | ") + text;
    return answer;
  }
};

// The password of an enciphered file, asked once.
struct PasswordAnswer : TDatenQuestions {
  // Counts the calls so that a test can tell an import that asked from one that did not. The
  // answer matches the password Secret.vxm is saved with.
  int asked = 0;
  std::optional<QString> AskPassword(const QString&) override {
    ++asked;
    return QStringLiteral("geheim");
  }
};

// The main window's logic with its protocol service and the report windows over a plain parent;
// the codes the windows post run at once, as the dispatcher would run them.
struct Rig {
  // Declared first, so it is in place before the main window's logic is built and goes after
  // everything else.
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  AnsweringView view;
  // Never shown itself. The dialog and the notes editor are windows of their own, so they can be
  // visible all the same.
  QWidget parent;
  std::unique_ptr<TMainProtocol> protocol;
  std::unique_ptr<TReportDataWindows> windows;
  QList<int> posts;
  // Folder sources, poster, power source and protocol service are all in place before FormCreate
  // runs. The windows come last because they take the service's report data by reference.
  Rig() {
    SetUiLanguage(kLangEnglish);
    m.SetFolderSources(test::TempFolderSources(dir));
    // The code is noted first and then handled inside the poster call, so by the time a click
    // returns its effects can be checked without an event loop.
    m.SetPoster([this](int code, std::intptr_t arg) {
      posts.append(code);
      m.WndProc(0x80B3, code, arg);
    });
    m.SetPowerSource([] { return TPowerStatus{}; });
    protocol = std::make_unique<TMainProtocol>(m);
    m.FormCreate();
    m.SetView(&view);
    parent.resize(900, 700);
    windows = std::make_unique<TReportDataWindows>(&parent, protocol->ReportData(), m);
  }
  // Takes things down against the order of use: the windows go while the service and the logic
  // they were given still exist, and the view is detached before FormDestroy. Leaving this to
  // member destruction would skip the last two calls.
  ~Rig() {
    windows.reset();
    m.SetView(nullptr);
    m.FormDestroy();
    protocol.reset();
  }
  QString DefaultFile() const { return m.folders.defaultDatenDatei; }
  // Runs the dialog from the menu; drive() runs inside it.
  void EditProtocolData(std::function<void(TMessProtokollEingabe&)> drive) {
    // Stays false if the dialog never came up or another modal widget was active, which the check
    // at the end turns into a failure.
    bool driven = false;
    // The call below blocks in the dialog's own event loop, so the work is queued beforehand and
    // runs once that loop turns.
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<TMessProtokollEingabe*>(QApplication::activeModalWidget());
      // A failed ASSERT leaves only this lambda, not the test.
      ASSERT_NE(d, nullptr);
      driven = true;
      drive(*d);
      // A drive function that leaves the dialog open would otherwise keep the modal loop running
      // for good.
      if (d->isVisible()) d->reject();
    });
    protocol->EditProtocolData();
    EXPECT_TRUE(driven);
  }
};

// Writes a measurement that differs from the fixture only in its organiser, which lets a test
// recognise the file it came from. The save is checked with EXPECT because ASSERT cannot be used
// in a function that returns a value.
QString Save(const QString& fn, const QString& pw, const QString& organiser) {
  TDaten d;
  test::FillF1(d);
  d.SetVeranstalter(organiser);
  d.SetSaveName(fn);
  EXPECT_TRUE(d.SaveToFile(fn, pw));
  return fn;
}

}  // namespace

TEST(ReportDataWindows, ApplyStoresIntoTheSettingsMeasurementAndTheDefaultFile) {
  Rig r;
  r.m.EinstellDaten()->SetVeranstalter(QStringLiteral("Old organiser"));
  r.m.EinstellDaten()->SetPAText(QStringLiteral("Line array\r\nsubs"));
  r.EditProtocolData([](TMessProtokollEingabe& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Enter the Data for the Report"));
    EXPECT_EQ(d.Page(), kReportPageEvent);
    EXPECT_EQ(d.edits.at(QStringLiteral("edVeranstalter"))->text(), QStringLiteral("Old organiser"));
    EXPECT_EQ(d.Fields().mPAInfo, QStringLiteral("Line array\r\nsubs"));
    // Required labels are bold, the others not.
    EXPECT_TRUE(d.findChild<QWidget*>(QStringLiteral("l_edVeranstalter"))->font().bold());
    EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("l_edVAName"))->font().bold());
    d.edits.at(QStringLiteral("edVeranstalter"))->setText(QStringLiteral("City Events Ltd"));
    d.edits.at(QStringLiteral("edMessFA"))->setText(QStringLiteral("Sound Control"));
    // Enter in each memo breaks its line and keeps the dialog open.
    for (QPlainTextEdit* m : {d.mVAOrt, d.mHinweise, d.mPAInfo}) {
      m->setPlainText(QStringLiteral("first"));
      // setPlainText leaves the cursor at the start, where the typed break and letter would land
      // before "first".
      m->moveCursor(QTextCursor::End);
      Key(m, Qt::Key_Return, QStringLiteral("\r"));
      Key(m, Qt::Key_S, QStringLiteral("s"));
      // The memo itself holds a bare \n; the same text arrives in the measurement with \r\n, as
      // the checks after the dialog show.
      EXPECT_EQ(m->toPlainText(), QStringLiteral("first\ns")) << m->objectName().toStdString();
      EXPECT_TRUE(d.isVisible());
    }
    d.SetPage(kReportPagePA);
    // Enter in a single-line field applies.
    Key(d.edits.at(QStringLiteral("edPATel")), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(d.isVisible());
  });
  TDaten* e = r.m.EinstellDaten();
  EXPECT_EQ(e->GetVeranstalter(), QStringLiteral("City Events Ltd"));
  EXPECT_EQ(e->GetMessFirma(), QStringLiteral("Sound Control"));
  EXPECT_EQ(e->GetLocationText(), QStringLiteral("first\r\ns"));
  EXPECT_EQ(e->GetHinweisText(), QStringLiteral("first\r\ns"));
  EXPECT_EQ(e->GetPAText(), QStringLiteral("first\r\ns"));
  EXPECT_EQ(r.protocol->ReportData().LastPage(), kReportPagePA);
  // A fresh object, so the values compared can only have come from the file.
  TDaten stored;
  ASSERT_EQ(stored.LoadFromFile(r.DefaultFile(), kLoadHeaderPlain), kLoadOk);
  EXPECT_EQ(stored.GetVeranstalter(), QStringLiteral("City Events Ltd"));
  EXPECT_EQ(stored.GetPAText(), QStringLiteral("first\r\ns"));
  // The next run opens on the page shown last.
  r.EditProtocolData([](TMessProtokollEingabe& d) { EXPECT_EQ(d.Page(), kReportPagePA); });
}

TEST(ReportDataWindows, CancelAndEscapeStoreNothing) {
  Rig r;
  r.m.EinstellDaten()->SetVeranstalter(QStringLiteral("Kept"));
  const std::function<void(TMessProtokollEingabe&)> ends[] = {
      [](TMessProtokollEingabe& d) { Click(d.pbCancel); },
      [](TMessProtokollEingabe& d) { Key(d.edits.at(QStringLiteral("edVAName")), Qt::Key_Escape); },
      [](TMessProtokollEingabe& d) { Key(d.mHinweise, Qt::Key_Escape); },
  };
  // All three endings share one Rig, so anything stored by one would also show up in the rounds
  // after it. Escape is tried from a single-line field and from a memo, since the two handle keys
  // differently.
  for (const auto& end : ends) {
    r.EditProtocolData([&](TMessProtokollEingabe& d) {
      d.edits.at(QStringLiteral("edVeranstalter"))->setText(QStringLiteral("Changed"));
      end(d);
      EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(r.m.EinstellDaten()->GetVeranstalter(), QStringLiteral("Kept"));
    EXPECT_FALSE(QFileInfo::exists(r.DefaultFile()));
  }
}

TEST(ReportDataWindows, ResetPerPageAndImportShowsItsPage) {
  SetUiLanguage(kLangEnglish);
  QTemporaryDir dir;
  // One extension is upper case and the other lower case; both files must be importable.
  const QString plain = Save(dir.filePath(QStringLiteral("Summer.VXM")), QString(), QStringLiteral("Plain Ltd"));
  const QString secret =
      Save(dir.filePath(QStringLiteral("Secret.vxm")), QStringLiteral("geheim"), QStringLiteral("Secret Ltd"));
  QWidget parent;
  TMessProtokollEingabe d(&parent, dir.path(), dir.path());
  TReportFields f;
  // Each field holds its own name, so none is empty and an untouched one is recognisable:
  // "edVeranstalter" as the organiser means the import left it alone.
  for (const TReportFieldInfo& i : ReportFieldTable()) f.*i.text = QLatin1String(i.name);

  // Reset: the PA page keeps the event fields and the other way round; none on the import page.
  for (int page : {kReportPagePA, kReportPageEvent}) {
    d.SetFields(f);
    d.SetPage(page);
    // The dialog is never shown here, so isVisible would be false for every child; isVisibleTo
    // asks whether the button would appear with it.
    EXPECT_TRUE(d.pbClear->isVisibleTo(&d));
    Click(d.pbClear);
    const TReportFields after = d.Fields();
    for (const TReportFieldInfo& i : ReportFieldTable())
      EXPECT_EQ((after.*i.text).isEmpty(), i.page == page) << "page " << page << " " << i.name;
  }
  d.SetPage(kReportPageImport);
  EXPECT_FALSE(d.pbClear->isVisibleTo(&d));

  // The preview of an enciphered file says so, and the import asks for the password.
  PasswordAnswer* answers = new PasswordAnswer;
  // The shared pointer takes ownership. `answers` is only borrowed from here on and must not be
  // used once the default is set back to null.
  TDaten::SetDefaultQuestions(std::shared_ptr<TDatenQuestions>(answers));
  const struct {
    QString file;
    int kind;
    int page;
    QString organiser, team;
    bool passwordProtected;
  } cases[] = {
      {plain, kImportAll, kReportPageEvent, QStringLiteral("Plain Ltd"), QStringLiteral("FoH crew"), false},
      {plain, kImportPA, kReportPagePA, QStringLiteral("edVeranstalter"), QStringLiteral("FoH crew"), false},
      {plain, kImportEvent, kReportPageEvent, QStringLiteral("Plain Ltd"), QStringLiteral("edPATeam"), false},
      {secret, kImportAll, kReportPageEvent, QStringLiteral("Secret Ltd"), QStringLiteral("FoH crew"), true},
  };
  // With the PA kind, for example, Summer.VXM supplies the team "FoH crew" while the organiser
  // keeps its placeholder, and the dialog turns to the PA page. The event kind does the reverse.
  for (const auto& c : cases) {
    d.SetFields(f);
    d.SetPage(kReportPageImport);
    d.cbImportArt->setCurrentIndex(c.kind);
    Select(d, c.file);
    EXPECT_EQ(d.SelectedPath(), c.file);
    EXPECT_TRUE(d.ImportShown());
    EXPECT_EQ(d.PreviewText().contains(QStringLiteral("This file is password protected")), c.passwordProtected);
    // Read after the preview, so the difference counts only what the import itself asks.
    const int asked = answers->asked;
    Click(d.pbImport);
    EXPECT_EQ(answers->asked - asked, c.passwordProtected ? 1 : 0);
    EXPECT_EQ(d.Page(), c.page) << c.file.toStdString() << " kind " << c.kind;
    EXPECT_EQ(d.Fields().edVeranstalter, c.organiser);
    EXPECT_EQ(d.Fields().edPATeam, c.team);
  }
  TDaten::SetDefaultQuestions(nullptr);
  // A folder cannot be imported.
  d.SetPage(kReportPageImport);
  Select(d, dir.path());
  EXPECT_FALSE(d.ImportShown());
  EXPECT_EQ(d.PreviewText(), QStringLiteral("Please select a file"));
}

TEST(ReportDataWindows, NotesReportTheirCodesAndTheMainWindowEndsThem) {
  Rig r;
  r.m.EinstellDaten()->SetHinweisText(QStringLiteral("Doors 19:00"));
  // OK takes the text; Cancel and the close box drop it.
  const struct {
    const char* how;
    int code;
    bool stored;
  } cases[] = {{"ok", 29, true}, {"cancel", 28, false}, {"close", 28, false}, {"escape", 28, false}};
  // One Rig serves all rounds, so the text carries over: "ok" turns "Doors 19:00" into "Doors
  // 19:00\r\nx", and the three dropping rounds start from that and must leave it.
  for (const auto& c : cases) {
    r.protocol->ShowHints(0);
    THinweise* n = ShownNotes(r.parent);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->isVisible());
    EXPECT_FALSE(n->isModal());
    EXPECT_EQ(n->windowTitle(), QStringLiteral("Enter Hints for the Report"));
    EXPECT_EQ(n->GetTheHints(), r.m.EinstellDaten()->GetHinweisText());
    // Opened and untouched: no change; one typed character is one.
    EXPECT_FALSE(r.protocol->NotesChanged());
    n->mHinweise->moveCursor(QTextCursor::End);
    Key(n->mHinweise, Qt::Key_Return, QStringLiteral("\r"));
    Key(n->mHinweise, Qt::Key_X, QStringLiteral("x"));
    EXPECT_TRUE(r.protocol->NotesChanged());
    // A second request brings the same editor to the front.
    r.protocol->ShowHints(0);
    EXPECT_EQ(ShownNotes(r.parent), n);
    const QString before = r.m.EinstellDaten()->GetHinweisText();
    // Drops codes from opening the editor, so the list compared below holds just the ending.
    r.posts.clear();
    if (QLatin1String(c.how) == QLatin1String("ok")) Click(n->pbOk);
    if (QLatin1String(c.how) == QLatin1String("cancel")) Click(n->pbCancel);
    if (QLatin1String(c.how) == QLatin1String("close")) n->close();
    if (QLatin1String(c.how) == QLatin1String("escape")) Key(n->mHinweise, Qt::Key_Escape);
    // Exactly one code is expected: an OK that also reported 28 while closing would fail here.
    EXPECT_EQ(r.posts, QList<int>{c.code}) << c.how;
    EXPECT_EQ(ShownNotes(r.parent), nullptr) << c.how;
    EXPECT_EQ(r.m.EinstellDaten()->GetHinweisText(), c.stored ? before + QStringLiteral("\r\nx") : before) << c.how;
    // No event loop runs in this test, so an ended editor waiting for deferred deletion would
    // otherwise pile up under the parent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(ReportDataWindows, OpenEditedNotesAreAskedAboutBeforeTheDialog) {
  const struct {
    int answer;
    bool dialogOpens;
    QString notes;
  } cases[] = {{kMsgRight, true, QStringLiteral("Edited")}, {kMsgLeft, false, QStringLiteral("Stored")}};
  // kMsgRight stores "Edited" before the dialog opens, so its notes field already shows it.
  // kMsgLeft keeps "Stored" and opens no dialog, yet the editor is closed in both cases.
  for (const auto& c : cases) {
    Rig r;
    r.m.EinstellDaten()->SetHinweisText(QStringLiteral("Stored"));
    r.protocol->ShowHints(0);
    ShownNotes(r.parent)->mHinweise->setPlainText(QStringLiteral("Edited"));
    r.view.answer = c.answer;
    bool opened = false;
    // Rig's own helper is not used because it fails when no dialog opens, which is the expected
    // result of the second case.
    QTimer::singleShot(0, [&] {
      if (auto* d = dynamic_cast<TMessProtokollEingabe*>(QApplication::activeModalWidget())) {
        opened = true;
        EXPECT_EQ(d->Fields().mHinweise, c.notes);
        d->reject();
      }
    });
    r.protocol->EditProtocolData();
    // Without a dialog the timer has not fired yet. It must run here, while the locals it refers
    // to still exist; it then finds no modal widget and `opened` stays false.
    QCoreApplication::processEvents();
    ASSERT_EQ(r.view.asked.size(), 1);
    EXPECT_EQ(r.view.asked.constFirst(),
              QStringLiteral("Hint Edit Window Still Open | The editor for the hints is still open.\r\n\r\n"
                             "Would you like to save the changes?"));
    EXPECT_EQ(opened, c.dialogOpens);
    EXPECT_EQ(ShownNotes(r.parent), nullptr);
    EXPECT_EQ(r.m.EinstellDaten()->GetHinweisText(), c.notes);
  }
}

TEST(ReportDataWindows, Screenshots) {
  SetUiLanguage(kLangEnglish);
  QTemporaryDir dir;
  const QString plain = Save(dir.filePath(QStringLiteral("Summer.vxm")), QString(), QStringLiteral("City Events Ltd"));
  TDaten src;
  test::FillF1(src);
  for (const test::ShotVariant& v : test::kShotVariants) {
    // Set up before the widgets of this round and, being declared first, undone only after they
    // are gone.
    test::ApplyShotVariant apply(v);
    QWidget parent;
    TMessProtokollEingabe d(&parent, dir.path(), dir.path());
    d.ApplyScale(v.ppi / 96.0);
    // Sizes are given for 96 ppi: at 144 the factor is 1.5 and 760 x 600 becomes 1140 x 900. A
    // larger size hint wins in either direction.
    d.resize(d.sizeHint().expandedTo(QSize(760, 600) * (v.ppi / 96.0)));
    TReportFields f = ReportFieldsFrom(src);
    f.mHinweise = QStringLiteral("Doors 19:00\r\nMain act 21:30 – 23:00");
    d.SetFields(f);
    const std::pair<int, const char*> pages[] = {{kReportPageEvent, "reportdata_event"},
                                                 {kReportPagePA, "reportdata_pa"},
                                                 {kReportPageImport, "reportdata_import"}};
    for (const auto& [page, name] : pages) {
      d.SetPage(page);
      if (page == kReportPageImport) {
        d.cbImportArt->setCurrentIndex(kImportAll);
        Select(d, plain);
      }
      d.show();
      // Lets pending layout and paint events run, so the picture shows the page just set.
      QCoreApplication::processEvents();
      EXPECT_TRUE(d.grab().toImage().save(test::ShotPath(v.Name(name))));
    }
    d.hide();
    // Declared after its parent and therefore destroyed before it, so the parent never tries to
    // delete this stack object.
    THinweise n(&parent);
    n.ApplyScale(v.ppi / 96.0);
    n.resize(QSize(480, 360) * (v.ppi / 96.0));
    n.SetTheHints(QStringLiteral("Doors 19:00\r\nSupport act 20:00\r\nMain act 21:30 – 23:00"));
    n.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(n.grab().toImage().save(test::ShotPath(v.Name("notes"))));
    n.hide();
  }
}
