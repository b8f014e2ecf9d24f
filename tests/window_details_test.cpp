// The details behind the report box's lines: the tooltip over a bitmap
// line, the details dialog of a bitmap or model line opened by a
// double-click or Enter, and the facts kept for them, line for line.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QToolTip>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main_window/details_dialog.h"
#include "main_window/frm_dml.h"
#include "main_window/report_box.h"
#include "facts/bitmap_reasons.h"
#include "platform/file_system.h"
#include "platform/worker.h"
#include "tests/test_support.h"
#include "tests/window_test_support.h"

namespace {

using namespace std::string_literals;

class FakeUrlOpener final : public UrlOpener {
 public:
  bool Open(const QUrl& url) override {
    opened.push_back(url);
    return opens;
  }
  bool opens = true;
  std::vector<QUrl> opened;
};

// A Qt-made 8-bit palette BMP of `width` by `height`.
std::string WriteQtBmp(const TempFolder& temp, const std::string& relative, int width, int height) {
  const std::string path = temp.Write(relative, "");
  QImage image(width, height, QImage::Format_Indexed8);
  image.setColorCount(2);
  image.setColor(0, qRgb(0, 0, 0));
  image.setColor(1, qRgb(255, 128, 0));
  image.fill(1);
  EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
  return path;
}

class WindowDetailsTest : public ::testing::Test {
 protected:
  WindowDetailsTest() {
    program_ = temp_.MakeFolder("program");
    temp_.Write("program/rbvol.txt", ",,");
    temp_.Write("program/3dpatchvol.txt", ",,");
    models_ = temp_.MakeFolder("models") + "/";
    wing_ = temp_.Write("models/wing.bmp", MakeBmp(100, 50));  // valid, and Qt reads it
    bad_ = temp_.Write("models/bad.bmp", "a text, not an image");
    temp_.Write("models/hull.bmp", MakePbmp(8, 8));  // valid, but Qt cannot read it
    large_ = WriteQtBmp(temp_, "models/large.bmp", 300, 30);
    model_ = temp_.Write("models/SHIP.DML", "\0wing.bmp\0bad.bmp\0wimg.bmp\0hull.bmp\0large.bmp\0"s);
    form_ = std::make_unique<frmDML>(dialog_, messages_);
    form_->SetUrlOpener(opener_);
    EXPECT_TRUE(form_->Form_Load(program_, {model_}));
    WaitForRun(*form_);
    box_ = form_->findChild<ReportBox*>(QStringLiteral("txtReport"));
  }

  // The box's line whose text holds `text`; -1 when none does.
  int LineHolding(const QString& text) const {
    for (int line = 0; line < box_->LineCount(); ++line) {
      if (box_->LineText(line).contains(text)) return line;
    }
    return -1;
  }

  // The point in the viewport of the middle of a line in sight.
  QPoint PointOf(int line) const {
    const int height = qCeil(QFontMetricsF(box_->font()).lineSpacing());
    return QPoint(40, 4 + (line - box_->FirstVisibleLine()) * height + height / 2);
  }

  BitmapDetailsDialog* OpenDialog() const { return form_->findChild<BitmapDetailsDialog*>(); }
  // The details dialog open, once its facts are found and its file read.
  BitmapDetailsDialog* FoundDialog() const {
    BitmapDetailsDialog* details = OpenDialog();
    while (details != nullptr && details->Looking()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return details;
  }

  // The tooltip of a bitmap line once its facts are found and its file
  // read: the first ask says "looking…" and starts finding them off the
  // window's thread; the file is read once they are.
  std::string FoundToolTip(int line) {
    QString tip = box_->ToolTipAt(line);
    EXPECT_TRUE(tip.contains(QStringLiteral("looking\u2026"))) << tip.toStdString();
    for (int ask = 0; ask < 3 && tip.contains(QStringLiteral("looking\u2026")); ++ask) {
      WaitForFacts();
      tip = box_->ToolTipAt(line);
    }
    return tip.toStdString();
  }
  void WaitForFacts() {
    while (form_->FindingFacts()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  TempFolder temp_;
  std::string program_;
  std::string models_;
  std::string wing_;
  std::string bad_;
  std::string large_;
  std::string model_;
  FakeMessageBoxes messages_;
  FakeSaveDialog dialog_;
  FakeUrlOpener opener_;
  std::unique_ptr<frmDML> form_;
  ReportBox* box_ = nullptr;
};

// --- Tooltips ------------------------------------------------------------------

struct ToolTipCase {
  const char* name;
  const char* line;  // text the hovered line holds
  std::vector<std::string> holds;  // texts the tooltip holds, a model-folder "@" replaced
  bool thumbnail;
};

std::ostream& operator<<(std::ostream& os, const ToolTipCase& c) { return os << c.name; }

class BitmapToolTips : public WindowDetailsTest, public ::testing::WithParamInterface<ToolTipCase> {};

TEST_P(BitmapToolTips, TellWhatTheLineCannotSay) {
  const int line = LineHolding(QString::fromLatin1(GetParam().line));
  ASSERT_GE(line, 0) << box_->Text();
  const std::string tip = FoundToolTip(line);
  EXPECT_EQ(tip.find("looking"), std::string::npos) << tip;
  for (std::string held : GetParam().holds) {
    if (const size_t at = held.find('@'); at != std::string::npos) held.replace(at, 1, models_);
    EXPECT_NE(tip.find(held), std::string::npos) << held << "\nin: " << tip;
  }
  EXPECT_EQ(tip.find("<img src=\"data:image/png;base64,") != std::string::npos, GetParam().thumbnail) << tip;
}

INSTANTIATE_TEST_SUITE_P(
    Window, BitmapToolTips,
    ::testing::Values(
        ToolTipCase{"InvalidGivesItsReason", "bad.bmp", {"<b>bad.bmp</b>: Invalid", "a text file, not a BMP or PBMP"},
                    false},
        ToolTipCase{"MissingGivesItsLeads", "wimg.bmp", {"<b>wimg.bmp</b>: Missing", "maybe @wing.bmp: "}, false},
        ToolTipCase{"OkGivesItsFileAndThumbnail", "wing.bmp", {"<b>wing.bmp</b>: OK", "@wing.bmp"}, true},
        ToolTipCase{"NoThumbnailOfAFileQtCannotRead", "hull.bmp", {"<b>hull.bmp</b>: Phoenix Bitmap", "@hull.bmp"},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowDetailsTest, OtherLinesHaveNoToolTip) {
  for (const char* text : {"Selected Files:", "SHIP.DML", "Other Bmps"}) {
    SCOPED_TRACE(text);
    const int line = LineHolding(QString::fromLatin1(text));
    ASSERT_GE(line, 0);
    EXPECT_EQ(box_->ToolTipAt(line), "");
  }
  EXPECT_EQ(box_->ToolTipAt(box_->LineCount() - 1), "");  // the blank line after the model
  EXPECT_EQ(box_->ToolTipAt(box_->LineCount()), "");
}

// The thumbnail keeps the image's aspect within 64 by 64; a small image is
// scaled up by a whole factor, each pixel a block of its own colour.
TEST_F(WindowDetailsTest, ThumbnailIsSmallAndKeepsItsAspect) {
  PosixFileSystem disk;
  const auto thumbnail_of = [&](const std::string& path) {
    return ThumbnailOf(ReadImage(disk, QString::fromStdString(path)));
  };
  EXPECT_EQ(thumbnail_of(large_).size(), QSize(64, 6));
  EXPECT_EQ(thumbnail_of(wing_).size(), QSize(64, 32));
  EXPECT_TRUE(thumbnail_of(bad_).isNull());
  const QImage small = thumbnail_of(WriteQtBmp(temp_, "models/small.bmp", 6, 5));
  EXPECT_EQ(small.size(), QSize(66, 55));
  EXPECT_EQ(small.pixel(0, 0), small.pixel(10, 10));
  // A FIFO in a bitmap's place gives no image, and never blocks.
  const std::string fifo = temp_.prefix() + "models/fifo.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(thumbnail_of(fifo).isNull());
  const std::string tip = FoundToolTip(LineHolding(QStringLiteral("large.bmp")));
  EXPECT_NE(tip.find("width=\"64\" height=\"6\""), std::string::npos) << tip;
}

// A damaged image gives no thumbnail and nothing on standard error: the
// image reader's own complaints are dropped while it reads, and only then,
// on the worker that reads it as on any thread.
std::vector<QString> heard;
void Hear(QtMsgType /*type*/, const QMessageLogContext& /*context*/, const QString& message) {
  heard.push_back(message);
}

TEST_F(WindowDetailsTest, ADamagedImageSaysNothingOnStandardError) {
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  png[30] = static_cast<char>(png[30] ^ 1);  // the header's checksum no longer holds
  const std::string damaged = temp_.Write("models/damaged.png", png.toStdString());

  heard.clear();
  const QtMessageHandler before = qInstallMessageHandler(Hear);
  EXPECT_TRUE(DecodeImage(png.toStdString()).isNull());
  bool decoded = true;
  Worker worker;
  ASSERT_TRUE(worker.Start([&](const std::atomic<bool>& /*called_off*/) {
    decoded = !DecodeImage(png.toStdString()).isNull();
  }));
  worker.Wait();
  EXPECT_FALSE(decoded);
  qWarning("after the image");
  qInstallMessageHandler(before);
  EXPECT_EQ(heard, std::vector<QString>{QStringLiteral("after the image")});
}

// The tooltip's rich text draws the thumbnail itself: the image is in the
// text, not in a file it names.
TEST_F(WindowDetailsTest, ToolTipDrawsItsThumbnail) {
  const QString tip = QString::fromStdString(FoundToolTip(LineHolding(QStringLiteral("wing.bmp"))));
  const qsizetype from = tip.indexOf(QStringLiteral("src=\"")) + 5;
  ASSERT_GE(from, 5);
  const QUrl source(tip.mid(from, tip.indexOf(QLatin1Char('"'), from) - from));
  QTextDocument document;
  document.setHtml(tip);
  const QVariant image = document.resource(QTextDocument::ImageResource, source);
  ASSERT_TRUE(image.isValid());
  QImage drawn;
  if (image.typeId() == QMetaType::QImage) drawn = image.value<QImage>();
  if (image.typeId() == QMetaType::QPixmap) drawn = image.value<QPixmap>().toImage();
  if (image.typeId() == QMetaType::QByteArray) drawn = QImage::fromData(image.toByteArray());
  EXPECT_EQ(drawn.size(), QSize(64, 32));
}

// A real hover over a bitmap line shows its tooltip at once, "looking…"
// while its facts are found off the window's thread, then the facts in the
// same tooltip; over another line none.
TEST_F(WindowDetailsTest, HoveringShowsTheToolTip) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  const int line = LineHolding(QStringLiteral("bad.bmp"));
  const QPoint global = box_->viewport()->mapToGlobal(PointOf(line));
  QCursor::setPos(global);
  if (QCursor::pos() != global) GTEST_SKIP() << "this platform does not move the pointer";
  QHelpEvent hover(QEvent::ToolTip, PointOf(line), global);
  QApplication::sendEvent(box_->viewport(), &hover);
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("bad.bmp")));
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("looking\u2026")));
  WaitForFacts();
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("a text file, not a BMP or PBMP"))) << QToolTip::text().toStdString();
  EXPECT_EQ(QToolTip::text(), box_->ToolTipAt(line));
  const int heading = LineHolding(QStringLiteral("Selected Files:"));
  QHelpEvent elsewhere(QEvent::ToolTip, PointOf(heading), box_->viewport()->mapToGlobal(PointOf(heading)));
  QApplication::sendEvent(box_->viewport(), &elsewhere);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

// Every line the box shows as a bitmap line has the facts of that bitmap,
// even after a model whose name breaks a line of the box in two.
TEST_F(WindowDetailsTest, FactsFollowTheBoxLineForLine) {
  const std::string split = temp_.Write("models/TWO\nLINES.DML", "\0bad.bmp\0wimg.bmp\0"s);
  form_->ProcessFiles({split, model_});
  WaitForRun(*form_);
  ASSERT_GE(LineHolding(QStringLiteral("LINES.DML")), 0) << box_->Text();
  int bitmap_lines = 0;
  for (int line = 0; line < box_->LineCount(); ++line) {
    const QString text = box_->LineText(line);
    const QString tip = box_->ToolTipAt(line);
    SCOPED_TRACE(text.toStdString());
    if (text.startsWith(QStringLiteral("     ")) && text.contains(QStringLiteral(".bmp"))) {
      ++bitmap_lines;
      EXPECT_TRUE(tip.contains(QStringLiteral("<b>") + text.trimmed().section(QLatin1Char('\t'), 0, 0) + "</b>"))
          << tip.toStdString();
    } else {
      EXPECT_EQ(tip, "");
    }
  }
  EXPECT_EQ(bitmap_lines, 7);
}

// --- The details dialog --------------------------------------------------------

// A disk whose reads wait until it is opened, and which notes whether the
// window's thread asked it anything (answering that at once).
class GatedDisk final : public PassThroughFileSystem {
 public:
  std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, int& error) override {
    Pass();
    return PassThroughFileSystem::OpenRegularFile(path, error);
  }
  std::optional<std::string> ReadHeader(const std::string& path, size_t count) override {
    Pass();
    return PassThroughFileSystem::ReadHeader(path, count);
  }
  std::optional<int64_t> FileSize(const std::string& path) override {
    Pass();
    return PassThroughFileSystem::FileSize(path);
  }
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  std::atomic<bool> asked_on_window_thread = false;

 private:
  void Pass() {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      asked_on_window_thread = true;
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// The file behind a line is read on a worker, never on the window's thread:
// the dialog shows the line's facts and "looking…", and the tooltip
// "looking…", while the disk keeps the read waiting; then the header's
// facts, the image and the thumbnail.
TEST(LineFilesTest, AreReadOffTheWindowsThread) {
  TempFolder temp;
  const std::string wing = temp.Write("wing.bmp", MakeBmp(100, 50));
  ReportLineDetails details;
  details.kind = ReportLineDetails::Kind::kBitmap;
  details.model_path = details.model.path = temp.prefix() + "SHIP.DML";
  details.bitmap.name = "wing.bmp";
  details.bitmap.status_text = "OK";
  details.bitmap.file = details.bitmap.file_path = wing;
  GatedDisk disk;
  FakeUrlOpener opener;
  {
    LineFiles files(disk);
    BitmapDetailsDialog dialog(details, opener, files);
    dialog.ShowDetails(details);
    EXPECT_TRUE(dialog.Looking());
    EXPECT_EQ(dialog.Fact("Path").toStdString(), wing);
    EXPECT_EQ(dialog.Fact("Size"), "");
    EXPECT_TRUE(BitmapToolTip(details.bitmap, &files).contains(QStringLiteral("looking\u2026")));
    disk.Open();
    while (dialog.Looking()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(dialog.Fact("Dimensions"), QStringLiteral("100 \u00d7 50"));
    EXPECT_TRUE(dialog.ShowsImage());
    const QString tip = BitmapToolTip(details.bitmap, &files);
    EXPECT_FALSE(tip.contains(QStringLiteral("looking"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("width=\"64\" height=\"32\""))) << tip.toStdString();
  }
  EXPECT_FALSE(disk.asked_on_window_thread);
}


TEST_F(WindowDetailsTest, DoubleClickOpensTheDetailsOfABitmap) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  const int line = LineHolding(QStringLiteral("wing.bmp"));
  QTest::mouseDClick(box_->viewport(), Qt::LeftButton, {}, PointOf(line));
  BitmapDetailsDialog* details = OpenDialog();
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->isModal());
  // Open at once with what the line knows; the rest is found off the
  // window's thread.
  EXPECT_TRUE(details->Looking());
  EXPECT_EQ(details->Fact("Bitmap"), "wing.bmp");
  EXPECT_EQ(details->Fact("Size"), "");
  EXPECT_FALSE(details->ShowsImage());
  details = FoundDialog();
  EXPECT_FALSE(details->findChild<QLabel*>(QStringLiteral("looking"))->isVisible());
  EXPECT_EQ(box_->SelectedText(), "wing.bmp");  // the word is selected as before
  EXPECT_EQ(details->Fact("Bitmap"), "wing.bmp");
  EXPECT_EQ(details->Fact("Status"), "OK");
  EXPECT_EQ(details->Fact("Path").toStdString(), wing_);
  EXPECT_EQ(details->Fact("Model").toStdString(), model_);
  const auto size = static_cast<int64_t>(MakeBmp(100, 50).size());
  EXPECT_EQ(details->Fact("Size"), QString::fromStdString(WithThousands(size) + " bytes"));
  EXPECT_EQ(details->Fact("Format"), "BMP");
  EXPECT_EQ(details->Fact("Bits per pixel"), "8");
  EXPECT_EQ(details->Fact("Dimensions"), QStringLiteral("100 \u00d7 50"));
  EXPECT_EQ(details->Fact("Rule broken"), "");
  EXPECT_TRUE(details->ShowsImage());

  details->findChild<QPushButton*>(QStringLiteral("copyPath"))->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), wing_);
  details->findChild<QPushButton*>(QStringLiteral("openFolder"))->click();
  ASSERT_EQ(opener_.opened.size(), 1u);
  EXPECT_EQ(opener_.opened[0], QUrl::fromLocalFile(QString::fromStdString(models_).chopped(1)));
  details->reject();
}

TEST_F(WindowDetailsTest, InvalidBitmapGivesTheRuleItBreaksAndNoImage) {
  box_->setFocus();
  const int line = LineHolding(QStringLiteral("bad.bmp"));
  for (int step = 0; step < line; ++step) QTest::keyClick(box_, Qt::Key_Down);
  ASSERT_EQ(box_->CursorLine(), line);
  // The reason is told once found, off the window's thread.
  WaitForFacts();
  EXPECT_TRUE(box_->accessibleDescription().contains(QStringLiteral("a text file, not a BMP or PBMP")))
      << box_->accessibleDescription().toStdString();
  QTest::keyClick(box_, Qt::Key_Return);
  BitmapDetailsDialog* details = FoundDialog();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->Fact("Format"), "neither BMP nor PBMP");
  EXPECT_EQ(details->Fact("Size"), "20 bytes");
  EXPECT_TRUE(details->Fact("Rule broken").contains(QStringLiteral("a text file, not a BMP or PBMP")))
      << details->Fact("Rule broken").toStdString();
  EXPECT_FALSE(details->ShowsImage());
  details->reject();
}

// Every rule an invalid file breaks is named, in order, each on a line of
// its own; a lead that is a file not valid either says so.
TEST_F(WindowDetailsTest, EveryRuleBrokenIsNamedAndALeadThatIsNotValidSaysSo) {
  temp_.Write("models/tail.bmp", Bmp24());
  const std::string model = temp_.Write("models/TAIL.DML", "\0tail.bmp\0baf.bmp\0"s);
  form_->ProcessFiles({model});
  WaitForRun(*form_);
  const std::string first = "24 bits per pixel; needs 8 with a palette";
  const std::string second = "pixel data at byte 54; a 256-colour palette puts it at 1,078";
  const std::string lead = " a similar name in the model's folder (1 edit), but it is not a valid BMP either";
  const int tail = LineHolding(QStringLiteral("tail.bmp"));
  const int baf = LineHolding(QStringLiteral("baf.bmp"));
  ASSERT_GE(tail, 0);
  ASSERT_GE(baf, 0);
  const std::string tail_tip = FoundToolTip(tail);
  EXPECT_NE(tail_tip.find(first + "<br>also: " + second), std::string::npos) << tail_tip;
  const std::string baf_tip = FoundToolTip(baf);
  EXPECT_NE(baf_tip.find("maybe " + bad_ + ":" + lead), std::string::npos) << baf_tip;

  form_->txtReport_DblClick(tail);
  BitmapDetailsDialog* details = FoundDialog();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->Fact("Rules broken").toStdString(), first + "\n" + second);
  EXPECT_EQ(details->Fact("Rule broken"), "");
  details->reject();
  delete details;
  form_->txtReport_DblClick(baf);
  details = FoundDialog();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->Fact("Leads").toStdString(), bad_ + " \u2014" + lead);
  details->reject();
}

// A missing bitmap has no file: its leads show, Copy Path gives where it was
// looked for and Open Folder opens the model's folder.
TEST_F(WindowDetailsTest, MissingBitmapGivesItsLeadsAndTheModelsFolder) {
  box_->setFocus();
  const int line = LineHolding(QStringLiteral("wimg.bmp"));
  for (int step = 0; step < line; ++step) QTest::keyClick(box_, Qt::Key_Down);
  QTest::keyClick(box_, Qt::Key_Enter);
  BitmapDetailsDialog* details = FoundDialog();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->Fact("Status"), "Missing");
  EXPECT_EQ(details->Fact("Path"), "");
  EXPECT_TRUE(details->Fact("Leads").startsWith(QString::fromStdString(wing_) + QStringLiteral(" \u2014 ")))
      << details->Fact("Leads").toStdString();
  details->findChild<QPushButton*>(QStringLiteral("copyPath"))->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), models_ + "wimg.bmp");
  details->findChild<QPushButton*>(QStringLiteral("openFolder"))->click();
  ASSERT_EQ(opener_.opened.size(), 1u);
  EXPECT_EQ(opener_.opened[0], QUrl::fromLocalFile(QString::fromStdString(models_).chopped(1)));
  details->reject();
}

// Tab reaches every button, Enter closes whichever has the focus, and each
// button says what it did; a file whose name the dialog shows escaped is
// copied and opened as it is on disk.
TEST_F(WindowDetailsTest, TheDialogsButtonsAreReachedByTabAndSayWhatTheyDid) {
  const std::string odd = temp_.Write("models/odd\tname.bmp", MakeBmp(4, 4));
  const std::string model = temp_.Write("models/ODD.DML", "\0odd\tname.bmp\0"s);
  form_->ProcessFiles({model});
  WaitForRun(*form_);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->txtReport_DblClick(LineHolding(QStringLiteral("odd\\tname.bmp")));
  BitmapDetailsDialog* details = FoundDialog();
  ASSERT_NE(details, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
  EXPECT_EQ(details->Fact("Path").toStdString(), models_ + "odd\\tname.bmp");

  std::set<QString> reached;
  for (int press = 0; press < 30; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget())) reached.insert(button->objectName());
  }
  EXPECT_EQ(reached, (std::set<QString>{"openFolder", "copyPath", "close"}));

  details->findChild<QPushButton*>(QStringLiteral("copyPath"))->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), odd);
  EXPECT_EQ(details->NoteText(), "Copied");
  opener_.opens = false;
  details->findChild<QPushButton*>(QStringLiteral("openFolder"))->click();
  EXPECT_EQ(details->NoteText(), "No file manager could open the folder");

  details->findChild<QPushButton*>(QStringLiteral("copyPath"))->setFocus();
  QTest::keyClick(details->findChild<QPushButton*>(QStringLiteral("copyPath")), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return OpenDialog() == nullptr || !OpenDialog()->isVisible(); }, 2000));
}

// A model path that cannot be read is shown as such: its line in the box,
// the status line and its details; the saved report keeps its bytes.
TEST_F(WindowDetailsTest, AModelThatCouldNotBeReadSaysSoEverywhereButInTheDocument) {
  const std::string missing = models_ + "NOSUCH.DML";
  form_->ProcessFiles({missing, model_});
  WaitForRun(*form_);
  const int line = LineHolding(QStringLiteral("NOSUCH.DML"));
  ASSERT_GE(line, 0);
  EXPECT_TRUE(box_->LineText(line).endsWith(QStringLiteral("Could not be read: No such file or directory")))
      << box_->LineText(line).toStdString();
  EXPECT_TRUE(form_->findChild<QLabel*>(QStringLiteral("lblStatus"))->text().endsWith(
      QStringLiteral("; 1 model could not be read")));
  form_->txtReport_DblClick(line);
  BitmapDetailsDialog* details = OpenDialog();
  ASSERT_NE(details, nullptr);
  EXPECT_FALSE(details->Looking());  // a model's details are the line's own
  EXPECT_EQ(details->Fact("Status"), QStringLiteral("Could not be read: No such file or directory"));
  details->reject();
  EXPECT_EQ(form_->ReportRtf().find("Could not be read"), std::string::npos);
}

TEST_F(WindowDetailsTest, EnterOnAModelLineGivesTheModel) {
  box_->setFocus();
  const int line = LineHolding(QStringLiteral("SHIP.DML"));
  for (int step = 0; step < line; ++step) QTest::keyClick(box_, Qt::Key_Down);
  QTest::keyClick(box_, Qt::Key_Return);
  BitmapDetailsDialog* details = OpenDialog();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->Fact("Model").toStdString(), model_);
  EXPECT_EQ(details->Fact("Bitmaps"), "5");
  EXPECT_FALSE(details->Fact("Status").isEmpty());
  details->findChild<QPushButton*>(QStringLiteral("copyPath"))->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), model_);
  details->reject();
}

TEST_F(WindowDetailsTest, OtherLinesOpenNothing) {
  box_->setFocus();
  QTest::keyClick(box_, Qt::Key_Return);  // the heading
  EXPECT_EQ(OpenDialog(), nullptr);
  form_->ClearReport();
  EXPECT_EQ(form_->line_details().LineCount(), 0u);
  QTest::keyClick(box_, Qt::Key_Return);
  EXPECT_EQ(OpenDialog(), nullptr);
}

}  // namespace
