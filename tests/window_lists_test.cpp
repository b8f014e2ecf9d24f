// The linked lists (drives, folders, files) and the run mode.

#include "tests/window_test_fixture.h"

namespace {

// --- The linked lists and the run mode ----------------------------------------

TEST_F(WindowTest, OpeningAFolderBringsItsModelFilesAndAHighlightChangesNothing) {
  LoadedForm();
  auto* folders = Find<DirectoryList>("dirDML");
  auto* files = Find<FileList>("filDML");
  // SetPath opens a folder and moves the file list with it; it returns false when it cannot.
  ASSERT_TRUE(folders->SetPath(temp_.path().string()));
  EXPECT_EQ(files->Path(), temp_.path().string());

  // MatchRecursive searches the whole tree, and exactly one models node must exist for the later
  // steps to act on the right item.
  const auto found = folders->findItems("models", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  // Making an item current only highlights it: neither list's path moves.
  folders->setCurrentItem(found.front());
  EXPECT_EQ(folders->Path(), temp_.path().string());
  EXPECT_EQ(files->Path(), temp_.path().string());

  // Return on the highlighted folder is what opens it and moves both lists.
  QTest::keyClick(folders, Qt::Key_Return);
  EXPECT_EQ(folders->Path(), models_);
  EXPECT_EQ(files->Path(), models_);
  // Only the model files are listed, in the order kModelFiles gives.
  ASSERT_EQ(files->ListCount(), 2);
  EXPECT_EQ(files->List(0), kModelFiles[0]);
  EXPECT_EQ(files->List(1), kModelFiles[1]);
  // The open folder is the one in bold.
  for (QTreeWidgetItemIterator it(folders); *it != nullptr; ++it) {
    // Exactly one node is bold, the open folder; a bold left on the folder opened before fails
    // here.
    EXPECT_EQ((*it)->font(0).bold(), (*it)->text(0) == "models") << (*it)->text(0).toStdString();
  }
}

// One click on a folder opens it: the folder highlighted is the folder a
// run checks.
TEST_F(WindowTest, AClickOnAFolderOpensIt) {
  LoadedForm();
  auto* folders = Find<DirectoryList>("dirDML");
  ASSERT_TRUE(folders->SetPath(temp_.path().string()));
  const auto found = folders->findItems("models", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  // As the view tells of a mouse click on the item.
  emit folders->itemClicked(found.front(), 0);
  // The folder may open after the signal returns, so the test polls for up to two seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return folders->Path() == models_; }, 2000));
  EXPECT_EQ(Find<FileList>("filDML")->Path(), models_);
}

TEST_F(WindowTest, TheTitleNamesTheOpenFolderAndAfterAFileRunTheFilesChecked) {
  // Loaded with two files, the title counts them; opening a folder switches it to the folder's
  // path.
  frmDML& form = LoadedForm({plane_, lonely_});
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 2 files"));
  OpenModels();
  const QString folder_title = QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(models_);
  EXPECT_EQ(form.windowTitle(), folder_title);

  // A subfolder run keeps the folder title; only the file run with one file selected changes it to
  // the singular count.
  Find<QRadioButton>("optSubFolder")->click();
  ClickRunReport();
  EXPECT_EQ(form.windowTitle(), folder_title);
  Find<QRadioButton>("optFile")->click();
  Select({"lonely.dml"});
  ClickRunReport();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 1 file"));

  // Each folder of the directory list shows its full path when pointed at.
  auto* folders = Find<DirectoryList>("dirDML");
  // SetPath alone also retitles the window.
  ASSERT_TRUE(folders->SetPath(temp_.path().string()));
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(temp_.path().string()));
  const auto models = folders->findItems("models", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(models.size(), 1);
  // Each node's tooltip holds its own full path, the parent's as well as the child's.
  EXPECT_EQ(models.front()->toolTip(0).toStdString(), models_);
  EXPECT_EQ(models.front()->parent()->toolTip(0).toStdString(), temp_.path().string());
}

// Returns the first-column texts of parent's direct children in view order; grandchildren are left
// out.
std::vector<std::string> ItemTexts(const QTreeWidgetItem* parent) {
  std::vector<std::string> texts;
  for (int i = 0; i < parent->childCount(); ++i) texts.push_back(parent->child(i)->text(0).toStdString());
  return texts;
}

TEST_F(WindowTest, TheListsFollowTheOpenFolderOnDiskWhenTheWindowIsActivated) {
  frmDML& form = LoadedForm();
  OpenModels();
  auto* folders = Find<DirectoryList>("dirDML");
  auto* files = Find<FileList>("filDML");
  Find<QRadioButton>("optFile")->click();
  Select({"lonely.dml"});

  // The disk changes behind the form: a new subfolder, a new file, and plane_ removed.
  temp_.MakeFolder("models/added");
  temp_.Write("models/NEW.DML", "");
  std::filesystem::remove(plane_);
  // Form_Activate re-reads the open folder. The expected order puts lonely.dml before NEW.DML,
  // which plain byte order would not, and the lonely.dml selection survives the refresh.
  form.Form_Activate();
  EXPECT_EQ(folders->Path(), models_);
  EXPECT_EQ(ItemTexts(folders->currentItem()), (std::vector<std::string>{"added", "sub"}));
  ASSERT_EQ(files->ListCount(), 2);
  EXPECT_EQ(files->List(0), "lonely.dml");
  EXPECT_EQ(files->List(1), "NEW.DML");
  EXPECT_TRUE(files->Selected(0));
  EXPECT_FALSE(files->Selected(1));

  // The open folder gone: the nearest folder above it opens.
  std::filesystem::remove_all(models_);
  // With the open folder removed, activation falls back to the nearest folder that still exists,
  // here the temporary root, and retitles the window.
  form.Form_Activate();
  EXPECT_EQ(folders->Path(), temp_.path().string());
  EXPECT_EQ(files->Path(), temp_.path().string());
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Brindleck \u2014 ") + QString::fromStdString(temp_.path().string()));
}

TEST_F(WindowTest, AFolderMadeInTheOpenFolderShowsWithoutAnyInput) {
  LoadedForm();
  OpenModels();
  auto* folders = Find<DirectoryList>("dirDML");
  temp_.MakeFolder("models/made meanwhile");
  // Nothing is called on the form here, so the folder list must notice the new folder by itself;
  // the test polls until the new child appears.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto names = ItemTexts(folders->currentItem());
    return std::find(names.begin(), names.end(), "made meanwhile") != names.end();
  }));
}

TEST_F(WindowTest, ChoosingADriveMovesTheListsUnlessTheDriveCannotBeRead) {
  LoadedForm();
  OpenModels();
  auto* drives = Find<QComboBox>("drvDML");
  // Each drive entry's data holds its path as bytes; the first entry points at a path that does
  // not exist.
  drives->addItem("unreadable", Bytes(temp_.prefix() + "no such drive"));
  drives->addItem("readable", Bytes(temp_.prefix() + "models/sub"));

  drives->setCurrentIndex(drives->count() - 2);
  // Qt emits activated only on a user's choice, not on setCurrentIndex, so the test emits it to
  // run the form's handler.
  emit drives->activated(drives->count() - 2);
  // An unreadable drive leaves both lists where they were, while the combo box keeps the entry
  // chosen.
  EXPECT_EQ(Find<DirectoryList>("dirDML")->Path(), models_);
  EXPECT_EQ(Find<FileList>("filDML")->Path(), models_);
  EXPECT_EQ(drives->currentText(), "unreadable");

  drives->setCurrentIndex(drives->count() - 1);
  emit drives->activated(drives->count() - 1);
  EXPECT_EQ(Find<DirectoryList>("dirDML")->Path(), temp_.prefix() + "models/sub");
  EXPECT_EQ(Find<FileList>("filDML")->Path(), temp_.prefix() + "models/sub");
  // A readable drive moves both lists, and the sub folder holds no model files.
  EXPECT_EQ(Find<FileList>("filDML")->ListCount(), 0);
}

TEST_F(WindowTest, RunModeOptionsEnableTheFileListAndKeepItsSelection) {
  LoadedForm();
  OpenModels();
  auto* files = Find<FileList>("filDML");
  Find<QRadioButton>("optFile")->click();
  EXPECT_TRUE(files->isEnabled());
  Select({"lonely.dml"});

  // Both folder modes disable the list but neither reloads it nor clears it, so row 1, lonely.dml,
  // stays selected.
  for (const char* option : {"optFolder", "optSubFolder"}) {
    SCOPED_TRACE(option);
    Find<QRadioButton>(option)->click();
    EXPECT_FALSE(files->isEnabled());
    EXPECT_EQ(files->Path(), models_);
    EXPECT_EQ(files->ListCount(), 2);
    EXPECT_FALSE(files->Selected(0));
    EXPECT_TRUE(files->Selected(1));
  }
  // Back in file mode, the old selection is used as it stood.
  Find<QRadioButton>("optFile")->click();
  EXPECT_TRUE(files->isEnabled());
  EXPECT_TRUE(files->Selected(1));
}

// A name cannot fake an entry, hide text or turn its direction in the lists
// or the title: each shows through the visible escapes, as the terminal
// text does; the name itself is what a run checks.
TEST_F(WindowTest, NamesShowThroughTheVisibleEscapesInTheListsAndTheTitle) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // shown is the exact text a list entry must display. Control characters become backslash
  // escapes, other code points and stray bytes become the escapes given, and the last, printable
  // name shows unchanged.
  const std::vector<Case> cases = {
      {"nl\nfake     Missing.dml", R"(nl\nfake     Missing.dml)"},
      {"tab\tx.dml", R"(tab\tx.dml)"},
      {"cr\rhide.dml", R"(cr\rhide.dml)"},
      {"ok\xE2\x80\xAE" "fdp.exe.DML", R"(ok\u202efdp.exe.DML)"},
      {"\xFF.dml", R"(\xff.dml)"},
      {"caf\xC3\xA9.dml", "caf\xC3\xA9.dml"},
  };
  // The folder's own name holds an escaped character and a newline, so the tree and the title are
  // tested as well as the file list.
  const std::string odd = temp_.MakeFolder("odd\xE2\x80\xAE" "dir\nx");
  for (const Case& c : cases) temp_.Write("odd\xE2\x80\xAE" "dir\nx/" + c.name, "");
  frmDML& form = LoadedForm();
  auto* folders = Find<DirectoryList>("dirDML");
  ASSERT_TRUE(folders->SetPath(temp_.path().string()));
  // The tree entry can be found only by its escaped text.
  EXPECT_EQ(folders->findItems(QString::fromUtf8(R"(odd\u202edir\nx)"), Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
  ASSERT_TRUE(folders->SetPath(odd));
  EXPECT_TRUE(form.windowTitle().endsWith(QString::fromUtf8(R"(odd\u202edir\nx)"))) << form.windowTitle().toStdString();
  auto* files = Find<FileList>("filDML");
  // There must be one entry per file, so a newline inside a name must not split it into two
  // entries.
  ASSERT_EQ(files->ListCount(), static_cast<int>(cases.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const auto found = files->findItems(QString::fromUtf8(c.shown.data(), static_cast<qsizetype>(c.shown.size())), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // List returns the raw name behind the escaped entry, the name as it is on disk.
    EXPECT_EQ(files->List(files->row(found.front())), c.name);
  }
}

}  // namespace
