// The dialog controls and drawing holders: the bitmap viewer, anchored controls, Enter-key
// handling, the default button, control members, the combo box's drop-down width, the folder
// browser and the holders that put back what they replaced in a painter.

#include "tests/gui/GUI_Support.h"

#include "afx/qt/AFX_AnchoredCtrl.h"
#include "afx/qt/AFX_BitmapViewer.h"
#include "afx/qt/AFX_ComboBoxUtils.h"
#include "afx/qt/AFX_FolderBrowser.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Utilities.h"
#include "gdi/GDI_Exception.h"
#include "gdi/qt/GDI_ObjectSelector.h"
#include "gdi/qt/GDI_SmartBrush.h"
#include "gdi/qt/GDI_SmartFont.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/HostFiles.h"
#include "win/WIN_Exception.h"
#include "win/WIN_Utilities.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace {

namespace fs = std::filesystem;

// Stores the value least significant byte first, the byte order of the bitmap format's fields.
void PutU32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// An 8-bit bitmap: the left half red, the right half blue, one green pixel in the top left.
std::string WriteBitmap(const fs::path& folder, const std::string& name, int width, int height)
{
    // A 40-byte BITMAPINFOHEADER followed by a 256-entry palette of 4 bytes each.
    std::vector<unsigned char> info(40 + 4 * 256, 0);
    PutU32(info, 0, 40);
    // A positive height marks the rows as stored bottom-up.
    PutU32(info, 4, static_cast<std::uint32_t>(width));
    PutU32(info, 8, static_cast<std::uint32_t>(height));
    // One plane and 8 bits per pixel, then 256 palette colours used, recorded at offset 32.
    info[12] = 1;
    info[14] = 8;
    PutU32(info, 32, 256);
    const auto colour = [&](int index, unsigned char r, unsigned char g, unsigned char b) {
        // Palette entries are stored blue, green, red, with the fourth byte left zero.
        info[40 + 4 * index] = b;
        info[41 + 4 * index] = g;
        info[42 + 4 * index] = r;
    };
    // Index 0 stays black; 1 is red, 2 blue and 3 green.
    colour(1, 255, 0, 0);
    colour(2, 0, 0, 255);
    colour(3, 0, 255, 0);
    // Each row is padded to a multiple of four bytes: a width of 3 takes 4, while widths of 8 or
    // 400 need no padding.
    const int stride = (width + 3) / 4 * 4;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y * stride + x)] = x < width / 2 ? 1 : 2;
    // Rows are bottom-up: the last row in the file is the top one.
    pixels[static_cast<std::size_t>((height - 1) * stride)] = 3;
    const std::string path = (folder / name).string();
    win::WriteBitmapFile(path, info, pixels);
    return path;
}

// The scale is the smaller of the two client-to-bitmap ratios, capped at 1 so small bitmaps keep
// their size, and the drawn rectangle is then centred.
TEST(BitmapViewerTest, BitmapsAreOnlyScaledDownKeepingTheirShapeAndCentred)
{
    struct Case_t {
        int width, height, clientWidth, clientHeight;
        QRect drawn;
    };
    // 400 x 100 in 200 x 200 scales by 0.5 to 200 x 50, placed at y = (200 - 50) / 2 = 75. 300 x
    // 200 in 100 x 300 scales by 1/3 to 100 x 66.7, rounded to 67, and (300 - 67) / 2 = 116.5
    // becomes 116. 3 x 2 in 2 x 100 gives one row at 49.
    const Case_t cases[] = {
        {400, 100, 200, 200, QRect(0, 75, 200, 50)},
        {100, 400, 200, 200, QRect(75, 0, 50, 200)},
        {50, 20, 200, 200, QRect(75, 90, 50, 20)},
        {200, 200, 200, 200, QRect(0, 0, 200, 200)},
        {300, 200, 100, 300, QRect(0, 116, 100, 67)},
        {3, 2, 2, 100, QRect(0, 49, 2, 1)},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(afx::BitmapViewer_t::DrawnRect(c.width, c.height, c.clientWidth, c.clientHeight), c.drawn)
            << c.width << "x" << c.height << " in " << c.clientWidth << "x" << c.clientHeight;
}

TEST(BitmapViewerTest, ALoadedFileIsDrawnWhereItsRectangleSays)
{
    const fs::path folder = gui::NewFolder("viewer");
    afx::BitmapViewer_t viewer;
    viewer.resize(200, 200);
    // A new viewer holds no bitmap.
    EXPECT_FALSE(viewer.HasBitmap());
    viewer.LoadBitmapFile(WriteBitmap(folder, "wide.bmp", 400, 100));
    ASSERT_TRUE(viewer.HasBitmap());
    // Converting to RGB32 lets the sampled pixels compare as plain colours.
    const QImage shown = gui::SaveScreenshot(viewer, "bitmap_viewer").convertToFormat(QImage::Format_RGB32);
    // Drawn at 200 x 50 from (0, 75): red on the left, blue on the right, background above.
    EXPECT_EQ(QColor(shown.pixel(50, 100)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(150, 100)), QColor(0, 0, 255));
    // Row 60 is above the drawn band, which covers rows 75 to 124, and row 130 is below it, so
    // neither shows the bitmap.
    EXPECT_NE(QColor(shown.pixel(100, 60)), QColor(255, 0, 0));
    EXPECT_NE(QColor(shown.pixel(100, 130)), QColor(0, 0, 255));
    // Bitmap() gives the decoded image top row first, so the green pixel written into the file's
    // last row appears at (0, 0).
    EXPECT_EQ(QColor(viewer.Bitmap().pixel(0, 0)), QColor(0, 255, 0)) << "the top row is the file's last";
}

TEST(BitmapViewerTest, DamagedOrHugeBitmapsFailWithoutAllocatingForTheirClaim)
{
    const fs::path folder = gui::NewFolder("damaged");
    const std::string good = WriteBitmap(folder, "good.bmp", 8, 4);
    // Each variant copies the good file, alters its bytes and saves the result under a new name.
    const auto variant = [&](const std::string& name, const std::function<void(std::string&)>& change) {
        std::string bytes = test::ReadHostFile(good);
        change(bytes);
        const std::string path = (folder / name).string();
        test::WriteHostFile(path, bytes);
        return path;
    };
    // Offsets count from the file start, with the 40-byte header after a 14-byte file header. So
    // 18 and 22 are the width and height, 28 is the bit depth, and 10 is the start of the pixel
    // data.
    const auto setU32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    struct Case_t {
        const char* name;
        std::string path;
        bool fileFailure; // else gdi::RenderFailed_t
    };
    // A 100000 x 100000 claim at 8 bits would need about 10 GB of pixels, and 0xFFFFFFF0 read as
    // signed is a width of -16. Pixel data starting at byte 20 overlaps the headers.
    const Case_t cases[] = {
        {"missing", (folder / "none.bmp").string(), true},
        {"not a bitmap", variant("text.bmp", [](std::string& b) { b[0] = 'X'; }), true},
        {"cut short", variant("short.bmp", [](std::string& b) { b.resize(30); }), true},
        {"huge claim", variant("huge.bmp", [&](std::string& b) { setU32(b, 18, 100000); setU32(b, 22, 100000); }),
         false},
        {"negative width", variant("negative.bmp", [&](std::string& b) { setU32(b, 18, 0xFFFFFFF0u); }), false},
        {"no such depth", variant("depth.bmp", [](std::string& b) { b[28] = 7; }), false},
        {"short info", variant("info.bmp", [&](std::string& b) { setU32(b, 10, 20); }), false},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        afx::BitmapViewer_t viewer;
        // Loading the good file first makes the check below prove that a failed load clears an
        // existing bitmap.
        viewer.LoadBitmapFile(good);
        bool fileFailure = false, renderFailure = false;
        try {
            viewer.LoadBitmapFile(c.path);
        } catch (const gdi::RenderFailed_t&) {
            renderFailure = true;
        } catch (const win::FileError_t&) {
            fileFailure = true;
        } catch (const glo::FileError_t&) {
            fileFailure = true;
        }
        EXPECT_EQ(fileFailure, c.fileFailure);
        EXPECT_EQ(renderFailure, !c.fileFailure);
        EXPECT_FALSE(viewer.HasBitmap()) << "a failed load leaves no bitmap";
        viewer.resize(50, 50);
        // Painting with no bitmap must not throw.
        EXPECT_NO_THROW(viewer.grab());
    }
}

TEST(AnchoredCtrlTest, ControlsKeepTheirAnchoredDistances)
{
    struct Case_t {
        const char* name;
        int horizontal, vertical;
        QRect placed;
    };
    // A control at (10, 20), 101 x 30 in a 300 x 100 parent that grows to 400 x 160.
    const Case_t cases[] = {
        {"near sides", afx::AnchorNear, afx::AnchorNear, QRect(10, 20, 101, 30)},
        {"far sides", afx::AnchorFar, afx::AnchorFar, QRect(110, 80, 101, 30)},
        {"both sides stretch", afx::AnchorBoth, afx::AnchorBoth, QRect(10, 20, 201, 90)},
    };
    // The parent grows by 100 x 60. Far anchors move the control from (10, 20) to (110, 80), and
    // anchors on both sides stretch it from 101 x 30 to 201 x 90.
    for (const Case_t& c : cases) {
        QWidget parent;
        parent.resize(300, 100);
        auto* label = new QLabel("anchored", &parent);
        label->setGeometry(10, 20, 101, 30);
        afx::AnchoredCtrl_t<QLabel> anchored;
        anchored.Attach(*label);
        // Anchoring is taken against the 300 x 100 rectangle before Reposition is given the 400 x
        // 160 size.
        anchored.Anchor(c.horizontal, c.vertical, parent.rect());
        anchored.Reposition(400, 160);
        EXPECT_EQ(label->geometry(), c.placed) << c.name;
    }
    // Anchored on neither side: centred; an odd width 101 in 300 runs from 100 to 200.
    EXPECT_EQ(afx::AnchoredRect(QRect(10, 20, 101, 31), 300, 100, {}, {}, {}, {}), QRect(100, 35, 100, 30));
}

// HandleEnterKey returns whether it used the key. On a focused push button it clicks that button,
// on a check box it toggles it, and otherwise it clicks the default button. Ctrl or Shift, a
// release, a missing focus or default button, or another key leave the key unused; the keypad
// modifier does not.
TEST(EnterKeyTest, EnterClicksAFocusedButtonElseTheDefaultButton)
{
    QDialog dialog;
    auto* defaultButton = new QPushButton("OK", &dialog);
    auto* other = new QPushButton("Other", &dialog);
    auto* check = new QCheckBox("Check", &dialog);
    auto* radio = new QRadioButton("Radio", &dialog);
    auto* edit = new QLineEdit(&dialog);
    int defaultClicks = 0, otherClicks = 0;
    QObject::connect(defaultButton, &QPushButton::clicked, [&] { ++defaultClicks; });
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });

    struct Case_t {
        const char* name;
        QWidget* focus;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QAbstractButton* defaultButton;
        bool used;
        int defaultClicks, otherClicks;
    };
    const Case_t cases[] = {
        {"on a button", other, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, defaultButton, true, 0, 1},
        {"keypad Enter", other, QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, defaultButton, true, 0, 1},
        {"on a radio button", radio, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, defaultButton, true, 1, 0},
        {"on a check box", check, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, defaultButton, true, 0, 0},
        {"with Ctrl", other, QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, defaultButton, false, 0, 0},
        {"with Shift", radio, QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, defaultButton, false, 0, 0},
        {"in an edit box", edit, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, defaultButton, true, 1, 0},
        {"no default button", edit, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, nullptr, false, 0, 0},
        {"no focus", nullptr, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, defaultButton, false, 0, 0},
        {"key released", other, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, defaultButton, false, 0, 0},
        {"another key", other, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, defaultButton, false, 0, 0},
    };
    for (const Case_t& c : cases) {
        // The counters are reset per case. The check box keeps its state between cases, so the
        // toggle is judged against its state just before.
        defaultClicks = otherClicks = 0;
        const bool checkedBefore = check->isChecked();
        // The event is built directly and passed in, so no real focus change or key delivery is
        // involved.
        const QKeyEvent event(c.type, c.key, c.modifiers);
        EXPECT_EQ(afx::HandleEnterKey(event, c.focus, c.defaultButton), c.used) << c.name;
        EXPECT_EQ(defaultClicks, c.defaultClicks) << c.name;
        EXPECT_EQ(otherClicks, c.otherClicks) << c.name;
        if (c.focus == check) {
            EXPECT_NE(check->isChecked(), checkedBefore) << "a check box is a button";
        }
    }
    // A null widget asserts rather than counting as not a button.
    EXPECT_THROW(afx::IsButton(nullptr), glo::Assert_t);
    EXPECT_THROW(afx::IsRadioButton(nullptr), glo::Assert_t);
}

TEST(DialogItemsTest, DefaultButtonAndControlMembersFollowTheLayoutsIds)
{
    QDialog dialog;
    // Template ids mark the dialog and the panel as separate layouts, and control ids name
    // controls within them.
    afx::SetTemplateId(dialog, 7000);
    auto* ok = new QPushButton("OK", &dialog);
    afx::SetControlId(*ok, afx::IdOk);
    auto* label = new QLabel("text", &dialog);
    afx::SetControlId(*label, 7001);
    // A panel with a layout of its own keeps its controls to itself.
    auto* panel = new QWidget(&dialog);
    afx::SetTemplateId(*panel, 7100);
    auto* inner = new QLabel("inner", panel);
    afx::SetControlId(*inner, 7101);

    // GetDefaultButtonId returns an optional that is empty until a button is made default, then
    // holds that button's control id.
    EXPECT_FALSE(afx::GetDefaultButtonId(dialog)) << "no default button yet";
    ok->setDefault(true);
    ASSERT_TRUE(afx::GetDefaultButtonId(dialog));
    EXPECT_EQ(afx::GetDefaultButtonId(dialog).Get(), afx::IdOk);
    // The search from the dialog does not descend into the panel, which has a template id of its
    // own.
    EXPECT_EQ(afx::FindControl(dialog, 7101), nullptr);
    EXPECT_EQ(afx::FindControl(*panel, 7101), inner);

    afx::Ctrl_t<QLabel> member;
    // Binds the member to the label with that id in the dialog.
    afx::InitControlMember(dialog, 7001, member);
    EXPECT_EQ(member.Get(), label);
    struct Case_t {
        const char* name;
        unsigned id;
        bool fresh;
    };
    // Only the first row reuses the already bound member. Ids 0 and -1 are refused outright, 7999
    // names no control, and IdOk names a push button, not a QLabel.
    const Case_t failures[] = {
        {"already attached", 7001, false}, {"id 0", 0, true},          {"id -1", static_cast<unsigned>(-1), true},
        {"no such control", 7999, true},   {"another kind", afx::IdOk, true},
    };
    for (const Case_t& c : failures) {
        afx::Ctrl_t<QLabel> fresh;
        EXPECT_THROW(afx::InitControlMember(dialog, c.id, c.fresh ? fresh : member), glo::Assert_t) << c.name;
    }
    // GetDlgItem asserts for a missing id, where FindControl returns nullptr.
    EXPECT_THROW(afx::GetDlgItem(dialog, 7999), glo::Assert_t);
    {
        afx::Ctrl_t<QLabel> owner;
        afx::InitControlMember(*panel, 7101, owner);
    }
    // owner went out of scope at the end of the block and destroyed the inner label with it.
    EXPECT_EQ(afx::FindControl(*panel, 7101), nullptr) << "a control member destroys its control";
}

TEST(ComboBoxTest, DroppedWidthFitsTheLongestItem)
{
    QComboBox combo;
    combo.resize(60, 24);
    afx::SetDroppedWidthToFit(combo);
    // The baseline is the drop-down width with no items, so the difference measures only the text.
    const int empty = combo.view()->minimumWidth();
    combo.addItems({"9600", "Removable Disk (/media/ann/A very long card label)", "115200"});
    afx::SetDroppedWidthToFit(combo);
    const int text = combo.fontMetrics().horizontalAdvance("Removable Disk (/media/ann/A very long card label)");
    EXPECT_GT(combo.view()->minimumWidth(), text);
    // The list gains the longest item's advance plus one average character width.
    EXPECT_EQ(combo.view()->minimumWidth() - empty, text + combo.fontMetrics().averageCharWidth());
}

TEST(FolderBrowserTest, ReturnsTheChosenFolderOrNothingAndRefusesOverlongStarts)
{
    const fs::path start = gui::NewFolder("browse");
    fs::create_directories(start / "Pictures");
    struct Case_t {
        const char* name;
        bool accept;
        std::string result;
    };
    const Case_t cases[] = {{"chosen", true, (start / "Pictures").string()}, {"cancelled", false, ""}};
    for (const Case_t& c : cases) {
        QString title, shownFolder;
        // The gui::When action operates the modal browser while BrowseForFolder waits in it. The
        // object name picks out the browser among modal widgets.
        gui::When([] { return QApplication::activeModalWidget() != nullptr &&
                              QApplication::activeModalWidget()->objectName() == afx::FolderBrowserName; },
                  [&] {
                      auto* dialog = static_cast<QFileDialog*>(QApplication::activeModalWidget());
                      title = dialog->windowTitle();
                      shownFolder = dialog->directory().absolutePath();
                      if (c.name == std::string("chosen"))
                          gui::SaveScreenshot(*dialog, "folder_browser");
                      // Accepting with Pictures selected returns its path, and rejecting returns
                      // an empty string.
                      if (c.accept) {
                          dialog->selectFile(QString::fromStdString((start / "Pictures").string()));
                          static_cast<QDialog*>(dialog)->accept();
                      } else {
                          dialog->reject();
                      }
                  });
        // 2022 is the string resource shown as the dialog's title, and the browser opens on the
        // start folder.
        EXPECT_EQ(afx::BrowseForFolder(nullptr, start.string(), 2022), c.result) << c.name;
        EXPECT_EQ(shownFolder.toStdString(), start.string());
        EXPECT_EQ(title.toStdString(), glo::StringResource_t(2022, GLO_HERE).GetText());
    }
    // The limit is the system's path length, not 260 characters.
    const std::string deep = "/" + std::string(300, 'd');
    // The 301-character start is longer than 260 but shorter than PATH_MAX, so the browser still
    // opens and is cancelled. A start of PATH_MAX characters is refused with an assertion.
    gui::When([] { return QApplication::activeModalWidget() != nullptr; },
              [] { static_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
    EXPECT_EQ(afx::BrowseForFolder(nullptr, deep, 2022), "");
    EXPECT_THROW(afx::BrowseForFolder(nullptr, std::string(PATH_MAX, 'x'), 2022), glo::Assert_t);
}

// The name field is the answer, whatever the list shows selected: the list's selection follows
// the field only as far as its model has caught up with the file system.
TEST(FolderBrowserTest, TheFolderNamedInTheFieldIsTheAnswerWhateverTheListSelects)
{
    const fs::path start = gui::NewFolder("named");
    fs::create_directories(start / "Pictures");
    fs::create_directories(start / "Other");
    struct Case_t {
        const char* name;
        std::string typed;
        bool listElsewhere;
        std::string result;
    };
    // A typed "~" resolves to the home folder, and an empty field answers with the folder shown.
    const Case_t cases[] = {
        {"a typed path, the list on another folder", (start / "Pictures").string(), true, (start / "Pictures").string()},
        {"a typed name of a folder shown", "Pictures", true, (start / "Pictures").string()},
        {"a typed path from home", "~", false, QDir::homePath().toStdString()},
        {"an empty field is the folder shown", "", false, start.string()},
        {"a path of no folder is refused", (start / "Missing").string(), true, ""},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        gui::When([] { return QApplication::activeModalWidget() != nullptr &&
                              QApplication::activeModalWidget()->objectName() == afx::FolderBrowserName; },
                  [&] {
                      auto* dialog = static_cast<QFileDialog*>(QApplication::activeModalWidget());
                      dialog->activateWindow();
                      // The dialog is activated and waited on so the typed keys reach the name
                      // field.
                      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
                      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                      ASSERT_NE(field, nullptr);
                      field->setFocus();
                      // Cleared first so only the case's text is in the field.
                      field->clear();
                      QTest::keyClicks(field, QString::fromStdString(c.typed));
                      // Selecting Other in the list checks that the typed name, not the list's
                      // selection, decides the result.
                      if (c.listElsewhere) {
                          auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
                          auto* model = qobject_cast<QFileSystemModel*>(list->model());
                          ASSERT_NE(model, nullptr);
                          const QModelIndex other = model->index(QString::fromStdString((start / "Other").string()));
                          ASSERT_TRUE(other.isValid());
                          list->selectionModel()->select(other, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                      }
                      // For a missing folder, Return brings up a refusal box. Its text is kept and
                      // the box accepted, and once it has closed the browser is cancelled, so
                      // BrowseForFolder returns empty.
                      if (c.result.empty())
                          gui::When([] { return gui::FindMessageBox() != nullptr; },
                                    [&] {
                                        refusal = gui::MessageBoxText();
                                        static_cast<QDialog*>(gui::FindMessageBox())->accept();
                                        gui::When([] { return gui::FindMessageBox() == nullptr; },
                                                  [] { static_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
                                    });
                      // The nested actions are registered before Return because the refusal box it
                      // opens is modal.
                      QTest::keyClick(field, Qt::Key_Return);
                  });
        EXPECT_EQ(afx::BrowseForFolder(nullptr, start.string(), 2022), c.result);
        if (c.result.empty()) {
            // The refusal names the folder that was typed.
            EXPECT_NE(refusal.find("Missing"), std::string::npos) << refusal;
        }
    }
}

TEST(GdiHoldersTest, HoldersPutBackWhatTheyReplaced)
{
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    const QPen pen(Qt::black);
    const QFont font("DejaVu Sans", 9);
    painter.setPen(pen);
    painter.setFont(font);
    painter.setBrush(Qt::NoBrush);
    {
        // ObjectSelector_t keeps the first pen it replaced, so two selections still restore black,
        // not red.
        gdi::ObjectSelector_t selector(painter);
        selector.Select(QPen(Qt::red));
        selector.Select(QPen(Qt::blue));
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
        gdi::SmartBrush_t brush(painter, Qt::green);
        EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
        QFont bold = font;
        bold.setBold(true);
        // Given a font, SmartFont_t selects it at once, and a second Select on the same holder
        // throws.
        gdi::SmartFont_t smartFont(painter, &bold);
        EXPECT_TRUE(painter.font().bold());
        EXPECT_THROW(smartFont.Select(font), glo::Exception_t) << "one font per holder";
    }
    // When the block ends, the holders have put back the painter's pen, brush and font.
    EXPECT_EQ(painter.pen().color(), QColor(Qt::black)) << "the first replaced pen is back";
    EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
    EXPECT_FALSE(painter.font().bold());
    painter.end();

    // After end() the painter is no longer active: a pen selection, a brush holder's construction
    // and a font selection each throw RenderFailed_t.
    gdi::ObjectSelector_t idle(painter);
    EXPECT_THROW(idle.Select(QPen(Qt::red)), gdi::RenderFailed_t) << "a painter that is not painting";
    EXPECT_THROW(gdi::SmartBrush_t(painter, Qt::red), gdi::RenderFailed_t);
    // Given nullptr, the font holder selects nothing when built, so it does not throw until
    // Select.
    gdi::SmartFont_t noFont(painter, nullptr);
    EXPECT_THROW(noFont.Select(font), gdi::RenderFailed_t);
}

} // namespace
