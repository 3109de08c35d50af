// The dialog template "FILTERDIALOG", the string table and the manifest of
// every Windows module, read back from the compiled file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/resources/modules.h"

using namespace peres;
using namespace restest;

namespace {

// The kind of window class an expected item must have; expectClass maps the first three to
// predefined class ordinals and kTrackbar to a class name.
enum ItemClass { kButton, kEdit, kStatic, kTrackbar };

// Item styles by their key in the layout table.
constexpr uint32_t S1 = 0x50014001, S2 = 0x50014000, S3 = 0x50010000, S4 = 0x50010003, S5 = 0x50010103,
                   S6 = 0x50000100, S7 = 0x50810080, S8 = 0x50010014, S9 = 0x50010018, S10 = 0x40020001,
                   S11 = 0x40000000, S12 = 0x50000000;
// Only this bit separates the hidden items: S10 (0x40020001) and S11 (0x40000000) lack it, so
// every item listed with them is expected hidden, while S12 (0x50000000) has it and its items
// show.
constexpr uint32_t WS_VISIBLE = 0x10000000;

// One row of the layout table: the control id, its class, its full style word, its position and
// size in dialog units, and its title text, in which a doubled && stands for one literal
// ampersand.
struct ExpectedItem {
    uint32_t id;
    ItemClass cls;
    uint32_t style;
    int16_t x, y, cx, cy;
    const char* text;
};

// The halvane dialog's items in the exact order the template stores them, which is also the tab
// order. ItemsFollowTheLayoutTableInTabOrder compares position by position, so moving one row here
// or in the resource script makes every later row fail.
const std::vector<ExpectedItem> kHalvaneItems = {
    {1, kButton, S1, 15, 6, 34, 14, "&OK"},
    {2, kButton, S2, 55, 6, 34, 14, "&Cancel"},
    {501, kButton, S3, 95, 6, 112, 14, "Rese&t Noise Reduction Settings"},
    {12, kButton, S2, 258, 6, 42, 14, "&Reset All"},
    {907, kButton, S3, 372, 6, 73, 14, "Select noise manually"},
    {503, kButton, S3, 15, 26, 71, 14, "Profile &Digital Image"},
    {502, kButton, S5, 88, 29, 127, 10, "Profile image (digital) when UI loads"},
    {505, kButton, S3, 15, 43, 71, 14, "Profile &Film Image"},
    {504, kButton, S5, 88, 45, 119, 10, "Profile image (film) when UI loads"},
    {506, kButton, S4, 220, 37, 59, 10, "Always profile"},
    {931, kButton, S4, 205, 61, 91, 10, "Show Advanced Controls"},
    {20, kStatic, S6, 15, 76, 166, 8, "Overall noise level (removes speckles but also detail)"},
    {22, kEdit, S7, 264, 73, 32, 13, ""},
    {21, kTrackbar, S8, 15, 87, 281, 18, ""},
    {30, kStatic, S6, 15, 108, 67, 8, "Highlights noise level"},
    {31, kTrackbar, S9, 107, 108, 152, 11, ""},
    {32, kEdit, S7, 264, 107, 32, 13, ""},
    {40, kStatic, S6, 27, 127, 64, 8, "Very fine noise level"},
    {41, kTrackbar, S9, 107, 127, 152, 11, ""},
    {42, kEdit, S7, 264, 126, 32, 13, ""},
    {50, kStatic, S6, 27, 145, 50, 8, "Fine noise level"},
    {51, kTrackbar, S9, 107, 146, 152, 11, ""},
    {52, kEdit, S7, 264, 145, 32, 13, ""},
    {60, kStatic, S6, 27, 164, 55, 8, "Broad noise level"},
    {61, kTrackbar, S9, 107, 164, 152, 11, ""},
    {62, kEdit, S7, 264, 164, 32, 13, ""},
    {70, kStatic, S6, 27, 183, 70, 8, "Very broad noise level"},
    {71, kTrackbar, S9, 107, 183, 152, 11, ""},
    {72, kEdit, S7, 264, 183, 32, 13, ""},
    {80, kStatic, S6, 15, 204, 80, 8, "Mix in original B&&W detail"},
    {81, kTrackbar, S9, 107, 199, 152, 17, ""},
    {82, kEdit, S7, 264, 201, 32, 13, ""},
    {90, kStatic, S6, 15, 223, 79, 8, "Mix in original color detail"},
    {91, kTrackbar, S9, 107, 222, 152, 11, ""},
    {92, kEdit, S7, 264, 220, 32, 13, ""},
    {100, kStatic, S6, 27, 244, 60, 8, "Very fine detail NR"},
    {101, kTrackbar, S9, 107, 241, 152, 11, ""},
    {102, kEdit, S7, 264, 239, 32, 13, ""},
    {110, kStatic, S6, 27, 263, 46, 8, "Fine detail NR"},
    {111, kTrackbar, S9, 107, 260, 152, 11, ""},
    {112, kEdit, S7, 264, 259, 32, 13, ""},
    {120, kStatic, S6, 27, 282, 51, 8, "Broad detail NR"},
    {121, kTrackbar, S9, 107, 279, 152, 11, ""},
    {122, kEdit, S7, 264, 278, 32, 13, ""},
    {130, kStatic, S6, 27, 300, 66, 8, "Very broad detail NR"},
    {131, kTrackbar, S9, 107, 298, 152, 11, ""},
    {132, kEdit, S7, 264, 298, 32, 13, ""},
    {140, kStatic, S6, 15, 320, 90, 8, "Sharpening (B&&W detail)"},
    {141, kTrackbar, S9, 107, 315, 152, 17, ""},
    {142, kEdit, S7, 264, 318, 32, 13, ""},
    {210, kStatic, S6, 15, 340, 76, 8, "Sharpening (color detail)"},
    {211, kTrackbar, S9, 107, 335, 152, 17, ""},
    {212, kEdit, S7, 264, 338, 32, 13, ""},
    {150, kStatic, S6, 27, 360, 65, 8, "Very fine sharpening"},
    {151, kTrackbar, S9, 107, 358, 152, 11, ""},
    {152, kEdit, S7, 264, 358, 32, 13, ""},
    {160, kStatic, S6, 27, 380, 51, 8, "Fine sharpening"},
    {161, kTrackbar, S9, 107, 378, 152, 11, ""},
    {162, kEdit, S7, 264, 378, 32, 13, ""},
    {170, kStatic, S6, 27, 400, 56, 8, "Broad sharpening"},
    {171, kTrackbar, S9, 107, 398, 152, 11, ""},
    {172, kEdit, S7, 264, 398, 32, 13, ""},
    {180, kStatic, S6, 27, 420, 72, 8, "Very broad sharpening"},
    {181, kTrackbar, S9, 107, 418, 152, 11, ""},
    {182, kEdit, S7, 264, 418, 32, 13, ""},
    {190, kStatic, S6, 15, 449, 88, 8, "Highlight protect threshold"},
    {191, kTrackbar, S9, 107, 448, 152, 11, ""},
    {192, kEdit, S7, 264, 448, 32, 13, ""},
    {200, kStatic, S6, 15, 470, 88, 8, "Highlight protect feather"},
    {201, kTrackbar, S9, 107, 468, 152, 11, ""},
    {202, kEdit, S7, 264, 468, 32, 13, ""},
    {903, kButton, S3, 447, 6, 50, 14, "&Save Settings"},
    {904, kButton, S3, 499, 6, 50, 14, "&Load Settings"},
    {24, kButton, S4, 296, 3, 50, 10, "&Despeckle"},
    {34, kButton, S4, 338, 229, 133, 10, "&Preview without original detail mixed in"},
    {901, kButton, S4, 475, 229, 59, 10, "Show Origi&nal"},
    {914, kButton, S3, 353, 242, 50, 14, "&100% Zoom"},
    {915, kButton, S3, 411, 242, 50, 14, "&200% Zoom"},
    {917, kButton, S3, 467, 242, 50, 14, "&400% Zoom"},
    {913, kStatic, S10, 310, 32, 239, 190, ""},
    {900, kStatic, S10, 310, 269, 239, 214, ""},
    {44, kButton, S4, 156, 434, 140, 10, "Protect shadows instead of highlights (&A)"},
    {932, kStatic, S11, 16, 367, 281, 11, "Instructions: "},
    {933, kStatic, S11, 16, 383, 219, 8, "[1] Click the profile image button.  Digital for dSLRs, film for film scans."},
    {934, kStatic, S11, 16, 396, 287, 20, "[2] Adjust the \"Overall noise level\" slider lower to retain more detail.  When speckles of noise appear, back off and adjust the setting higher."},
    {935, kStatic, S11, 16, 421, 233, 8, "[3] Adjust the \"Mix in original B&&W detail\" slider according to your tastes. "},
    {936, kStatic, S11, 16, 434, 95, 8, "[4] Adjust sharpening settings."},
    {937, kStatic, S11, 16, 447, 187, 8, "For the advanced controls, read the manual for instructions."},
    {507, kButton, S4, 15, 61, 182, 10, "Cleaner smooth areas (slower; effect is very subtle)"},
};

// The glimra dialog shares most ids with halvane's, some with other texts or positions. It adds
// the instruction texts 3001 to 3005, which are visible, and item 306, which is hidden like 900
// and 913.
const std::vector<ExpectedItem> kGlimraItems = {
    {1, kButton, S1, 15, 6, 34, 14, "&OK"},
    {2, kButton, S2, 55, 6, 34, 14, "&Cancel"},
    {12, kButton, S2, 258, 6, 42, 14, "&Reset All"},
    {503, kButton, S3, 15, 26, 71, 14, "Profile &Digital Image"},
    {502, kButton, S5, 88, 29, 127, 10, "Profile image (digital) when UI loads"},
    {505, kButton, S3, 15, 46, 71, 14, "Profile &Film Image"},
    {504, kButton, S5, 88, 48, 119, 10, "Profile image (film) when UI loads"},
    {506, kButton, S4, 220, 38, 59, 10, "Always profile"},
    {931, kButton, S4, 205, 60, 91, 10, "Show Advanced Controls"},
    {20, kStatic, S6, 15, 76, 115, 8, "Noise Reduction: Overall noise level"},
    {22, kEdit, S7, 264, 73, 32, 13, ""},
    {21, kTrackbar, S8, 15, 87, 281, 18, ""},
    {30, kStatic, S6, 15, 108, 67, 8, "Highlights noise level"},
    {31, kTrackbar, S9, 107, 108, 152, 11, ""},
    {32, kEdit, S7, 264, 107, 32, 13, ""},
    {140, kStatic, S6, 15, 320, 90, 8, "Low Threshold"},
    {141, kTrackbar, S9, 107, 315, 152, 17, ""},
    {142, kEdit, S7, 264, 318, 32, 13, ""},
    {210, kStatic, S6, 15, 340, 76, 8, "High Threshold"},
    {211, kTrackbar, S9, 107, 335, 152, 17, ""},
    {212, kEdit, S7, 264, 338, 32, 13, ""},
    {903, kButton, S3, 447, 6, 50, 14, "&Save Settings"},
    {904, kButton, S3, 499, 6, 50, 14, "&Load Settings"},
    {901, kButton, S4, 437, 229, 59, 10, "Show Origi&nal"},
    {914, kButton, S3, 353, 242, 50, 14, "&100% Zoom"},
    {915, kButton, S3, 411, 242, 50, 14, "&200% Zoom"},
    {917, kButton, S3, 467, 242, 50, 14, "&400% Zoom"},
    {913, kStatic, S10, 310, 32, 239, 190, ""},
    {900, kStatic, S10, 310, 269, 239, 214, ""},
    {34, kButton, S4, 389, 229, 34, 10, "&Invert"},
    {3001, kStatic, S12, 16, 367, 281, 11, "Instructions: "},
    {3002, kStatic, S12, 16, 383, 284, 8, "[1] Adjust low threshold until smooth areas disappear.  Detail areas can be recovered later."},
    {3003, kStatic, S12, 15, 396, 287, 20, "[2] Adjust high threshold to control the rolloff/transition between smooth areas and detail areas."},
    {3004, kStatic, S12, 16, 418, 280, 21, "[3] For a more accurate matte, click ok and edit the resulting matte with the brush (B) and quick selection (W) tools in Photoshop."},
    {3005, kStatic, S12, 15, 439, 188, 8, "For the advanced controls, read the manual for instructions."},
    {306, kStatic, S11, 15, 452, 187, 8, ""},
};

// Any product other than "halvane" gets the glimra table, so a further module would be checked
// against glimra's layout.
const std::vector<ExpectedItem>& expectedItems(const Module& m) {
    return std::string(m.product) == "halvane" ? kHalvaneItems : kGlimraItems;
}

// Names a class for failure messages only: ordinals 0x80 to 0x82 by their predefined names, any
// other ordinal by its number, and a named class by its text.
std::string className(const SzOrOrd& c) {
    if (!c.isOrdinal) return c.text;
    switch (c.ordinal) {
        case 0x80: return "BUTTON";
        case 0x81: return "EDIT";
        case 0x82: return "STATIC";
        default: return "ordinal " + std::to_string(c.ordinal);
    }
}

// Works on a copy and upper-cases it; the cast to unsigned char keeps std::toupper defined for
// bytes above 127.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Predefined classes by ordinal; the trackbar by its name, which the
// window manager compares without regard to case.
void expectClass(const SzOrOrd& actual, ItemClass expected) {
    // An ordinal class that fails has its name appended through className. A trackbar must be a
    // name, and it is compared in upper case, so any casing in the script passes.
    switch (expected) {
        case kButton: EXPECT_TRUE(actual.isOrdinal && actual.ordinal == 0x80) << className(actual); break;
        case kEdit: EXPECT_TRUE(actual.isOrdinal && actual.ordinal == 0x81) << className(actual); break;
        case kStatic: EXPECT_TRUE(actual.isOrdinal && actual.ordinal == 0x82) << className(actual); break;
        case kTrackbar:
            EXPECT_FALSE(actual.isOrdinal);
            EXPECT_EQ(upper(actual.text), "MSCTLS_TRACKBAR32");
            break;
    }
}

// Each instance runs against one module. SetUp finds and decodes its "FILTERDIALOG" template
// before every test, so the test bodies only read dialog_ and image_.
class FilterDialog : public ::testing::TestWithParam<Module> {
protected:
    void SetUp() override {
        std::string why;
        // modulePath leaves the path empty, with a reason in why, when the module cannot be used;
        // the test is then skipped rather than failed.
        path_ = modulePath(GetParam(), &why);
        if (path_.empty()) GTEST_SKIP() << why;
        // A pointer to what loadModule returns; StringTable, the manifest test and the language
        // test read resources through it.
        image_ = &loadModule(path_);
        const Resource* r = findResource(*image_, ResourceId::of(kResourceTypeDialog), ResourceId::of("FILTERDIALOG"), kLanguage);
        // A fatal failure here ends SetUp, and gtest then does not run the test body against an
        // empty dialog_.
        ASSERT_NE(r, nullptr) << path_ << " has no dialog \"FILTERDIALOG\" in language 1033";
        dialog_ = decodeDialogEx(r->data);
    }
    // A linear search that returns the first item with the id, or nullptr.
    // ControlIdsMatchTheControlTables checks on its own that ids are unique.
    const DialogItem* item(uint32_t id) const {
        for (const DialogItem& i : dialog_.items)
            if (i.id == id) return &i;
        return nullptr;
    }
    bool halvane() const { return std::string(GetParam().product) == "halvane"; }

    std::string path_;
    const PeImage* image_ = nullptr;
    DialogTemplateEx dialog_;
};

TEST_P(FilterDialog, TemplateHeader) {
    EXPECT_EQ(dialog_.helpId, 0u);
    EXPECT_EQ(dialog_.exStyle, 0u);
    // The whole style word is compared first, then the system-menu bit alone, so a failure caused
    // by that bit names it.
    EXPECT_EQ(dialog_.style, 0x80C40040u) << "popup, caption, thick frame, set font; no system menu";
    EXPECT_EQ(dialog_.style & 0x00080000u, 0u) << "WS_SYSMENU";
    // This is the count the header declares. The number of items actually decoded is compared to
    // the layout table in ItemsFollowTheLayoutTableInTabOrder.
    EXPECT_EQ(dialog_.itemCount, halvane() ? 89 : 36);
    EXPECT_EQ(dialog_.x, 34);
    EXPECT_EQ(dialog_.y, 40);
    EXPECT_EQ(dialog_.cx, 564);
    EXPECT_EQ(dialog_.cy, 498);
    // The menu and the class must each be an empty string, not an ordinal.
    EXPECT_TRUE(!dialog_.menu.isOrdinal && dialog_.menu.text.empty()) << "no menu";
    EXPECT_TRUE(!dialog_.windowClass.isOrdinal && dialog_.windowClass.text.empty()) << "default dialog class";
    EXPECT_EQ(dialog_.title, "Vexlor");
    // ASSERT, so the font fields below are read only when the template carries a font.
    ASSERT_TRUE(dialog_.hasFont);
    EXPECT_EQ(dialog_.pointSize, 8);
    EXPECT_EQ(dialog_.weight, 0);
    EXPECT_EQ(dialog_.italic, 0);
    EXPECT_EQ(dialog_.charset, 0);
    EXPECT_EQ(dialog_.typeface, "MS Sans Serif");
    // Up to three bytes may follow the last item, as alignment to a four-byte boundary can leave;
    // four or more fails.
    EXPECT_LT(dialog_.bytesAfterLast, 4u);
}

TEST_P(FilterDialog, ItemsFollowTheLayoutTableInTabOrder) {
    const auto& expected = expectedItems(GetParam());
    // ASSERT on the size, so the indexed loop below never reads past either list.
    ASSERT_EQ(dialog_.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DialogItem& a = dialog_.items[i];
        const ExpectedItem& e = expected[i];
        // Every failure in the loop is tagged with its index and id, so one misplaced row is easy
        // to find.
        SCOPED_TRACE("item " + std::to_string(i) + ", id " + std::to_string(e.id));
        EXPECT_EQ(a.id, e.id);
        expectClass(a.windowClass, e.cls);
        EXPECT_EQ(a.style, e.style);
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_EQ(a.cx, e.cx);
        EXPECT_EQ(a.cy, e.cy);
        // Titles must be strings, never ordinals. Edits, sliders and frames expect the empty
        // string.
        EXPECT_FALSE(a.title.isOrdinal);
        EXPECT_EQ(a.title.text, e.text);
        EXPECT_EQ(a.exStyle, 0u);
        EXPECT_EQ(a.helpId, 0u);
        // No item may carry creation data.
        EXPECT_TRUE(a.creationData.empty());
    }
}

// Against the dialog code's control tables: every parameter with a control
// has its label, slider and edit box at 10(i+2), +1, +2, of the right kinds;
// parameter 20 has none; every flag's check box is an automatic check box.
TEST_P(FilterDialog, ControlIdsMatchTheControlTables) {
    std::set<uint32_t> ids;
    // insert reports false in .second for an id already seen, so each extra occurrence of an id
    // fails once.
    for (const DialogItem& i : dialog_.items) EXPECT_TRUE(ids.insert(i.id).second) << "id " << i.id << " twice";

    // The parameters that have a slider. Glimra has only 0, 1, 12 and 19.
    const std::vector<int> withControls =
        halvane() ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}
                  : std::vector<int>{0, 1, 12, 19};
    // The loop runs over parameters 0 to 20, so parameter 20 and every parameter not listed must
    // have no label, no slider and no edit box.
    for (int p = 0; p <= 20; ++p) {
        SCOPED_TRACE("parameter " + std::to_string(p));
        // For example, p = 0 gives slider 21, label 20 and edit 22; p = 12 gives 141, 140 and 142;
        // p = 19 gives 211, 210 and 212, as in the tables above.
        const uint32_t slider = uint32_t(10 * (p + 2) + 1);
        const DialogItem* label = item(slider - 1);
        const DialogItem* track = item(slider);
        const DialogItem* edit = item(slider + 1);
        if (std::find(withControls.begin(), withControls.end(), p) == withControls.end()) {
            EXPECT_EQ(label, nullptr);
            EXPECT_EQ(track, nullptr);
            EXPECT_EQ(edit, nullptr);
            continue;
        }
        // ASSERT, so the dereferences below never see nullptr; a missing control ends this test.
        ASSERT_NE(label, nullptr);
        ASSERT_NE(track, nullptr);
        ASSERT_NE(edit, nullptr);
        expectClass(label->windowClass, kStatic);
        // S6, the style of every label row, has bit 0x0100 set.
        EXPECT_TRUE(label->style & 0x0100) << "a label notifies, so a double click restores its default";
        expectClass(track->windowClass, kTrackbar);
        expectClass(edit->windowClass, kEdit);
    }

    // The flags that have check boxes. Each must be a button whose low style nibble is 3; S4
    // (ending 0003) and S5 (ending 0103) both pass that mask.
    const std::vector<uint32_t> boxes = halvane() ? std::vector<uint32_t>{24, 34, 502, 504, 44, 506, 507}
                                                  : std::vector<uint32_t>{34, 502, 504, 506};
    for (uint32_t id : boxes) {
        SCOPED_TRACE("check box " + std::to_string(id));
        const DialogItem* box = item(id);
        ASSERT_NE(box, nullptr);
        expectClass(box->windowClass, kButton);
        EXPECT_EQ(box->style & 0x0F, 0x03u) << "BS_AUTOCHECKBOX";
    }
    // Glimra must lack the halvane-only check boxes and the buttons 501 and 907.
    if (!halvane()) {
        for (uint32_t id : {24u, 44u, 507u, 501u, 907u}) EXPECT_EQ(item(id), nullptr) << id;
    }
    // S1, OK's style, ends in 1; S2, on Cancel and Reset All, ends in 0.
    ASSERT_NE(item(1), nullptr);
    EXPECT_EQ(item(1)->style & 0x0F, 0x01u) << "OK is the default push button";
}

TEST_P(FilterDialog, HiddenItemsAreHiddenByTheirStyle) {
    // 900 and 913 (style S10) are hidden in both products. Halvane also hides 932 to 937, and
    // glimra hides 306, all of style S11.
    std::set<uint32_t> hidden = {900, 913};
    if (halvane())
        for (uint32_t id = 932; id <= 937; ++id) hidden.insert(id);
    else
        hidden.insert(306);
    for (const DialogItem& i : dialog_.items) {
        SCOPED_TRACE("id " + std::to_string(i.id));
        // The check works in both directions: an item must be invisible exactly when it is in
        // hidden, so a stray visible item and a stray hidden item both fail.
        EXPECT_EQ((i.style & WS_VISIBLE) == 0, hidden.count(i.id) == 1);
        // Every style in both tables carries 0x40000000.
        EXPECT_TRUE(i.style & 0x40000000) << "WS_CHILD";
    }
}

TEST_P(FilterDialog, StringTable) {
    // Pairs of id and UTF-16 text. They are converted to UTF-8 in a map, so the expected literals
    // below compare directly.
    const auto strings = stringTable(*image_, kLanguage);
    // The product title: the name, a blank and "v" with the version.
    const std::string title = halvane() ? "Halvane v1.0.0" : "Glimra v1.0.0";
    std::map<uint32_t, std::string> utf8;
    for (const auto& s : strings) utf8[s.first] = utf16ToUtf8(s.second);
    const std::set<uint32_t> expectedIds = {16000, 16002, 16990, 16991, 16992, 16993, 16994};
    std::set<uint32_t> ids;
    for (const auto& s : utf8) ids.insert(s.first);
    // The id set must be exactly these seven. A missing id would also read as an empty string
    // through operator[] below.
    EXPECT_EQ(ids, expectedIds);

    EXPECT_EQ(utf8[16990], "An integer is required between ^1 and ^2.");
    EXPECT_EQ(utf8[16991], "A decimal number is required between ^1 and ^2.");
    EXPECT_EQ(utf8[16992], "This plug-in requires Adobe Photoshop\u00AE ^1 or later functionality.");
    EXPECT_EQ(utf8[16993], "This plug-in is incompatible with this version of the host program.");
    EXPECT_EQ(utf8[16994], "the required suite '^0' is unavailable");

    // The title, two line breaks, the version line, the rights notice, two
    // line breaks and the maker with the web address: one line each.
    const std::string about = utf8[16000];
    const std::string head = title + "\n\nVersion CS3 Release 1 (02/14/2007)\n";
    // rfind from position 0 is a starts-with test, so the about text must begin with the head.
    ASSERT_EQ(about.rfind(head, 0), 0u) << about;
    const std::string rest = about.substr(head.size());
    // The first blank line after the head splits the rights notice from the maker's line. Neither
    // part may contain a further line break.
    const std::size_t gap = rest.find("\n\n");
    ASSERT_NE(gap, std::string::npos) << about;
    const std::string rights = rest.substr(0, gap), maker = rest.substr(gap + 2);
    EXPECT_NE(rights.find("Copyright"), std::string::npos) << "the rights notice: " << rights;
    EXPECT_EQ(rights.find('\n'), std::string::npos) << rights;
    EXPECT_FALSE(maker.empty()) << "the maker's name follows the last two line breaks";
    EXPECT_EQ(maker.find('\n'), std::string::npos) << maker;
    std::string escaped;
    // Id 16002 must be the about text with each line break written as a backslash and an n,
    // followed by four more such pairs. For example, "a\nb" would give a\nb\n\n\n\n, all in
    // literal backslashes.
    for (char c : about) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_EQ(utf8[16002], escaped + "\\n\\n\\n\\n");
}

TEST_P(FilterDialog, ManifestIsAnEmptyAssembly) {
    // The manifest resource of type 24 and name 2.
    const Resource* r = findResource(*image_, ResourceId::of(kResourceTypeManifest), ResourceId::of(2), kLanguage);
    ASSERT_NE(r, nullptr) << "no manifest 24/2 in language 1033";
    const std::string text(r->data.begin(), r->data.end());
    // The namespace and version attributes are searched from the opening tag onward.
    const std::size_t open = text.find("<assembly ");
    ASSERT_NE(open, std::string::npos) << text;
    EXPECT_NE(text.find("xmlns=\"urn:schemas-microsoft-com:asm.v1\"", open), std::string::npos);
    EXPECT_NE(text.find("manifestVersion=\"1.0\"", open), std::string::npos);
    const std::size_t openEnd = text.find('>', open);
    const std::size_t close = text.find("</assembly>", open);
    ASSERT_NE(openEnd, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // Everything between the end of the opening tag and the closing tag must be whitespace. An
    // empty body also passes, since std::all_of is true on an empty range.
    const std::string inside = text.substr(openEnd + 1, close - openEnd - 1);
    EXPECT_TRUE(std::all_of(inside.begin(), inside.end(), [](unsigned char c) { return std::isspace(c); }))
        << "assembly has content: " << inside;
}

// Any resource in another language fails and is named by its type and name.
TEST_P(FilterDialog, EveryResourceIsInUsEnglish) {
    for (const Resource& r : image_->resources)
        EXPECT_EQ(r.language, kLanguage) << r.type.describe() << "/" << r.name.describe();
}

// One instance per module in allModules, named by moduleName.
INSTANTIATE_TEST_SUITE_P(Modules, FilterDialog, ::testing::ValuesIn(allModules()),
                         [](const auto& info) { return moduleName(info.param); });

}  // namespace
