// The registration as its sources give it: the Mac bundles' Rez sources and
// the Windows modules' resource scripts, each read by a reader of its own,
// carry the content of the product tables; and each product's Mac bundle as
// the build lays it out.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/resources/modules.h"
#include "tests/resources/rc_reader.h"
#include "tests/resources/rez_reader.h"

#ifndef VEXLOR_BUNDLE_DIR
#error "VEXLOR_BUNDLE_DIR must name the folder the build lays the Mac bundles out in"
#endif
#ifndef VEXLOR_PLUGIN_DIR
#error "VEXLOR_PLUGIN_DIR must name the folder of the built modules"
#endif

using namespace peres;
using namespace restest;

namespace {

// The root of the source tree; every Rez source, resource script and nib path below is built from
// it.
const std::string kSourceDir = VEXLOR_SOURCE_DIR;

// Gives two upper-case hex digits of the low byte; for example, 0x1FF gives "FF". The buffer holds
// the two digits and the terminator.
std::string hex2(unsigned byte) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", byte & 0xFFu);
    return buf;
}
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// --- The two readers, on fixtures worked out by hand --------------------------

struct RezCase {
    // A short description, which also becomes the test name.
    const char* what;
    const char* source;
    const char* bytes;  // hexadecimal; empty where the source is refused
    // When this is non-empty, the source must throw rez::ScriptError with a message that contains
    // this text.
    const char* refusal = "";
};

// Hex pairs joined into one string, so a byte mismatch shows in the failure text.
std::string hexOf(const std::vector<uint8_t>& data) {
    std::string s;
    for (uint8_t b : data) s += hex2(b);
    return s;
}

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const RezCase& c, std::ostream* os) { *os << c.what; }

class RezFixture : public ::testing::TestWithParam<RezCase> {};

TEST_P(RezFixture, LaysOutOrRefusesAsRez) {
    const RezCase& c = GetParam();
    // A refusal case passes only if readText throws ScriptError with the fragment; returning
    // normally is a failure.
    if (*c.refusal) {
        try {
            rez::readText(c.source, "fixture.r", kSourceDir + "/resources/mac");
            ADD_FAILURE() << "read without a fault";
        } catch (const rez::ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
        return;
    }
    // Every accepted fixture declares exactly one 'TEST' resource of id 128.
    const auto resources = rez::readText(c.source, "fixture.r", kSourceDir + "/resources/mac");
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type, "TEST");
    // In the switch case, labels count bits. From s to e spans the pstring 02 61 62, which is 24
    // bits, so the length byte is 24 / 8 = 3. A zero pad then lets the Long case start on a word,
    // and the empty pstring of the third element gives length 1.
    EXPECT_EQ(resources[0].id, 128);
    // In the strings case the bytes are 03 616263 for the joined pstring and 78 41 42 00 for the
    // cstring. There is no pad, since align long is already at byte 8. Then come 00 for the empty
    // pstring, one 00 to align to a word, and 07.
    EXPECT_EQ(hexOf(resources[0].data), c.bytes);
}

// In the first case, -1 as a byte is FF, 258 as an integer is 0102, and 'abcd' as a longint is
// 61626364. The one-bit boolean 1 with seven fill bits makes 80, and B000 follows. In the macro
// case, SUM * 2 becomes 2 + 2 * 2 by plain token replacement, so the byte is 06, not 08.
const RezCase kRezCases[] = {
    {"numbers big-endian and bit by bit",
     "type 'TEST' { byte; integer; longint; boolean; fill bit[7]; unsigned hex integer; };\n"
     "resource 'TEST' (128) { -1, 258, 'abcd', 1, 0xB000 };",
     "FF01026162636480B000"},
    {"strings, joined quotes, escapes, alignment from the start",
     "type 'TEST' { pstring; cstring; align long; pstring; align word; byte; };\n"
     "resource 'TEST' (128) { \"ab\" \"c\", \"x\\0x41\\$42\", \"\", 7 };",
     "0361626378414200000007"},
    {"a counted array, a fixed one, named values",
     "type 'TEST' { integer = $$CountOf(items); array items { byte; }; array [2] { byte seven = 7; }; };\n"
     "resource 'TEST' (128) { { 1; 2; 3 }, { seven, 8 } };",
     "00030102030708"},
    {"cases by key, lengths from labels within array elements",
     "type 'TEST' { array list { switch {\n"
     "  case Short: key byte = 1; byte = (e[$$ArrayIndex(list)] - s[$$ArrayIndex(list)]) / 8;\n"
     "    s: pstring; e: align word;\n"
     "  case Long: key byte = 2; longint; }; }; };\n"
     "resource 'TEST' (128) { { Short { \"ab\" }, Long { 5 }, Short { \"\" } } };",
     "0103026162000200000005010100"},
    {"macros replace tokens, #ifdef chooses",
     "#define TWO 2\n#define SUM TWO + TWO\n#ifdef SUM\ntype 'TEST' { byte; };\n#else\n#endif\n"
     "resource 'TEST' (128) { SUM * 2 };",
     "06"},
    {"no include from elsewhere", "#include <Types.r>\n", "", "a quoted file name"},
    {"no type but those declared", "resource 'PiPL' (128) { {} };", "", "no type 'PiPL' is declared"},
    {"a value too large", "type 'TEST' { byte; };\nresource 'TEST' (128) { 128 };", "", "does not fit"},
    {"a field without its value", "type 'TEST' { byte; byte; };\nresource 'TEST' (128) { 1 };", "", "no value given"},
    {"a value without its field", "type 'TEST' { byte; };\nresource 'TEST' (128) { 1, 2 };", "", "more values"},
    {"an unknown name", "type 'TEST' { byte one = 1; };\nresource 'TEST' (128) { two };", "", "an unknown name"},
    {"an unknown case", "type 'TEST' { switch { case A: key byte = 1; }; };\nresource 'TEST' (128) { B {} };", "",
     "no case B"},
    {"a macro with parameters", "#define F(x) x\n", "", "parameters"},
    {"#if", "#if 1\n#endif\n", "", "#if is not read here"},
};

// Characters of the description that are not alphanumeric become underscores, since gtest requires
// that of parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, RezFixture, ::testing::ValuesIn(kRezCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// What the compiler's preprocessor defines for each Windows target.
std::vector<std::string> predefinedFor(Arch arch) {
    // Any arch other than X86_64 gets __i386__.
    return {"RC_INVOKED", arch == Arch::X86_64 ? "__x86_64__" : "__i386__"};
}

// Reads only the user-defined resources of resources/<product>.rc, with the source root as include
// path and the arch's predefined macros.
std::vector<rcscript::Resource> readScript(const char* product, Arch arch) {
    return rcscript::readUserResources(kSourceDir + "/resources/" + product + ".rc", {kSourceDir},
                                       predefinedFor(arch));
}

// The script reader against the compiler: every user-defined resource it
// reads is byte for byte the one in the module built from the same script.
class ScriptAgainstModule : public ::testing::TestWithParam<Module> {};

TEST_P(ScriptAgainstModule, ReadsWhatTheResourceCompilerBuilt) {
    std::string why;
    const std::string path = modulePath(GetParam(), &why);
    if (path.empty()) GTEST_SKIP() << why;
    const PeImage& image = loadModule(path);
    const auto resources = readScript(GetParam().product, GetParam().arch);
    EXPECT_EQ(resources.size(), 3u) << "the property list, the terminology and the manifest";
    for (const rcscript::Resource& r : resources) {
        SCOPED_TRACE(r.type.describe() + "/" + r.name.describe());
        // Each resource the reader gives must exist in the module under the same type, name and
        // language, with identical bytes. The bytes are compared as hex so that differences print.
        const Resource* built = findResource(image, r.type, r.name, r.language);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(hexOf(r.data), hexOf(built->data));
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ScriptAgainstModule, ::testing::ValuesIn(allModules()),
                         [](const auto& info) { return moduleName(info.param); });

// --- Both sources against the product tables ---------------------------------

enum class Side { Mac, WindowsX86_64, WindowsI686 };

// One registration source: a product's Mac Rez file, or its resource script as read for one
// Windows arch.
struct Source {
    const char* product;
    Side side;
};

// Also used to build the test instance names.
std::string sideName(Side side) {
    return side == Side::Mac ? "mac" : side == Side::WindowsX86_64 ? "windows_x86_64" : "windows_i686";
}
void PrintTo(const Source& s, std::ostream* os) { *os << s.product << " " << sideName(s.side); }

// The entry-point property of each processor that a module or bundle is
// built for.
std::string entryPointKey(const Source& s) {
    // Windows keys depend only on the side. A Mac bundle's key comes from the product's
    // macProcessor, and any other processor gives a text that cannot match a property key, so the
    // test fails and names it.
    if (s.side == Side::WindowsX86_64) return "8664";
    if (s.side == Side::WindowsI686) return "wx86";
    const std::string processor = productOf({s.product, Arch::X86_64}).macProcessor;
    if (processor == "PowerPC") return "mach";  // Mach-O code for PowerPC
    if (processor == "Intel") return "mi32";    // Mach-O code for 32-bit Intel
    return "no key for " + processor;
}

// The decoded property list and terminology, with the form they were decoded in; the form sets the
// expected format flags.
struct RegistrationRead {
    Form form;
    Pipl pipl;
    Aete aete;
};

RegistrationRead readRegistration(const Source& s) {
    if (s.side == Side::Mac) {
        const auto resources = rez::readFile(kSourceDir + "/resources/mac/" + s.product + ".r");
        std::map<std::string, std::vector<uint8_t>> byType;
        std::size_t registration = 0;
        for (const rez::Resource& r : resources) {
            // The messages and their alert are checked apart.
            if (r.type != "PiPL" && r.type != "aete") continue;
            // Any PiPL or aete with another id throws, naming its type and id.
            if (r.id != kRegistrationId) throw std::runtime_error("'" + r.type + "' " + std::to_string(r.id));
            byType[r.type] = r.data;
            ++registration;
        }
        // There must be exactly two registration resources, one of each type. Two PiPLs and no
        // aete count 2 but still fail the second check.
        if (registration != 2 || !byType.count("PiPL") || !byType.count("aete"))
            throw std::runtime_error("the Rez source must give one 'PiPL' and one 'aete', both of id 16000");
        return {Form::Mac, decodePipl(byType["PiPL"], Form::Mac), decodeAete(byType["aete"], Form::Mac)};
    }
    // The script is read with the arch's macros, so arch-conditional content is what that arch's
    // module would carry.
    const auto resources = readScript(s.product, s.side == Side::WindowsX86_64 ? Arch::X86_64 : Arch::I686);
    const rcscript::Resource* pipl = rcscript::findUserResource(resources, "PIPL", kRegistrationId, kLanguage);
    const rcscript::Resource* aete = rcscript::findUserResource(resources, "AETE", kRegistrationId, kLanguage);
    if (!pipl || !aete) throw std::runtime_error("the script must give PIPL and AETE 16000 in language 1033");
    return {Form::Windows, decodePipl(pipl->data), decodeAete(aete->data)};
}

class RegistrationSource : public ::testing::TestWithParam<Source> {
protected:
    // The product record is looked up with Arch::X86_64 for every side, the Mac included.
    const Product& product() const { return productOf({GetParam().product, Arch::X86_64}); }
};

// The eleven properties in their order, each by what it means.
TEST_P(RegistrationSource, PropertyListIsTheProductTables) {
    const RegistrationRead r = readRegistration(GetParam());
    const std::string title = productSourceString(product(), "kProductTitle");
    const std::string key = productSourceString(product(), "kRegistryKey");
    // Neither may be empty, since they feed the expected name and hstm texts.
    ASSERT_FALSE(title.empty());
    ASSERT_FALSE(key.empty());
    unsigned modes = 0;
    // Mode n sets bit 0x8000 >> n: 1 gives 0x4000, 3 gives 0x1000 and 9 gives 0x0040. So modes is
    // 0x5040, and the expected text is "0x5040".
    for (int mode : {1, 3, 9}) modes |= 0x8000u >> mode;  // grayscale, RGB, Lab
    std::string cases;
    // One "4 4 XX" entry per filter case flag, joined by ", ", with XX the flag byte in hex.
    for (uint8_t flags : kFilterCaseFlags) cases += (cases.empty() ? "" : ", ") + std::string("4 4 ") + hex2(flags);
    // Order matters: the loop below compares property i with entry i, both key and meaning.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kind", "'8BFM'"},
        {"name", quoted(title + "...")},
        {"catg", quoted("Vexlor")},
        {"vers", "4.0"},
        {entryPointKey(GetParam()), quoted("PluginMain")},
        {"mode", "0x" + hex2(modes >> 8) + hex2(modes & 0xFF)},
        {"hstm", "version 0, class 'mdc1', event 'mdc1', terminology 16000, " + quoted(key)},
        {"enbl", quoted(kEnableExpression)},
        {"ms32", "2000000 x 2000000"},
        {"flly", "80 00 00 00"},
        {"fici", cases},
    };
    // Windows property lists carry format 1 and Mac ones format 0. No bytes may follow the last
    // property.
    EXPECT_EQ(r.pipl.format, r.form == Form::Windows ? 1 : 0);
    EXPECT_EQ(r.pipl.version, 0u);
    EXPECT_EQ(r.pipl.bytesAfterLast, 0u);
    // Both the declared count and the decoded list must have eleven entries.
    ASSERT_EQ(r.pipl.count, expected.size());
    ASSERT_EQ(r.pipl.properties.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PiplProperty& p = r.pipl.properties[i];
        SCOPED_TRACE("property " + std::to_string(i) + " " + fourCCText(p.key));
        EXPECT_EQ(fourCCText(p.vendor), "'8BIM'");
        EXPECT_EQ(fourCCText(p.key), "'" + expected[i].first + "'");
        EXPECT_EQ(p.id, 0u);
        std::string meaning;
        // A property that meaningOf cannot decode yields its error message as its meaning, so the
        // comparison fails with that message instead of ending the test.
        try {
            meaning = meaningOf(p, r.form);
        } catch (const FormatError& e) {
            meaning = e.what();
        }
        EXPECT_EQ(meaning, expected[i].second);
    }
}

TEST_P(RegistrationSource, TerminologyIsTheProductTables) {
    const RegistrationRead r = readRegistration(GetParam());
    // windowsForm is expected to be 1 for scripts and 0 for Rez sources; the content itself is
    // checked by expectTerminologyOf.
    EXPECT_EQ(r.aete.windowsForm, r.form == Form::Windows ? 1 : 0);
    expectTerminologyOf(product(), r.aete);
}

// Each product is read from its Mac source and for both Windows arches, which makes six instances.
INSTANTIATE_TEST_SUITE_P(Products, RegistrationSource,
                         ::testing::Values(Source{"halvane", Side::Mac}, Source{"halvane", Side::WindowsX86_64},
                                           Source{"halvane", Side::WindowsI686}, Source{"glimra", Side::Mac},
                                           Source{"glimra", Side::WindowsX86_64}, Source{"glimra", Side::WindowsI686}),
                         [](const auto& info) { return std::string(info.param.product) + "_" + sideName(info.param.side); });

// --- The messages of the host-capability warnings ----------------------------

// Big-endian reads of a resource's bytes, refused past its end.
struct BigEndian {
    // Refers to the resource's bytes, which must outlive the reader. at is the next offset to
    // read, so at == data.size() means every byte was consumed.
    const std::vector<uint8_t>& data;
    std::size_t at = 0;
    unsigned byte() {
        if (at >= data.size()) throw std::runtime_error("read past the resource's end");
        return data[at++];
    }
    // Two bytes read as a signed 16-bit value, so 0xFFFF reads as -1.
    int word() { return int16_t(uint16_t(byte() << 8 | byte())); }
    // A length byte followed by that many characters; a length that runs past the end throws.
    std::string pstring() {
        std::string text;
        for (unsigned n = byte(); n > 0; --n) text += char(byte());
        return text;
    }
};

// The first resource with this type and id, or nullptr.
const rez::Resource* findRez(const std::vector<rez::Resource>& resources, const std::string& type, int32_t id) {
    for (const rez::Resource& r : resources)
        if (r.type == type && r.id == id) return &r;
    return nullptr;
}

class MacMessages : public ::testing::TestWithParam<const char*> {};

// What the host-capability warnings and the range alerts load on the Mac:
// the string resources 16990 to 16994 with the texts the Windows string
// table has (Mac Roman: 0xA8 is the registered sign), and the alert 16990,
// whose item list shows the message as ^0 beside an OK button.
TEST_P(MacMessages, AreTheWarningsTextsAndTheirAlert) {
    const auto resources = rez::readFile(kSourceDir + "/resources/mac/" + GetParam() + ".r");
    const std::map<int32_t, std::string> texts = {
        {16990, "An integer is required between ^1 and ^2."},
        {16991, "A decimal number is required between ^1 and ^2."},
        {16992, "This plug-in requires Adobe Photoshop\xA8 ^1 or later functionality."},
        {16993, "This plug-in is incompatible with this version of the host program."},
        {16994, "the required suite '^0' is unavailable"},
    };
    // Each text must make up the whole resource: one pstring and nothing after it.
    for (const auto& t : texts) {
        SCOPED_TRACE(t.first);
        const rez::Resource* r = findRez(resources, "STR ", t.first);
        ASSERT_NE(r, nullptr);
        BigEndian in{r->data};
        EXPECT_EQ(in.pstring(), t.second);
        EXPECT_EQ(in.at, r->data.size());
    }

    const rez::Resource* alert = findRez(resources, "ALRT", 16990);
    ASSERT_NE(alert, nullptr);
    BigEndian a{alert->data};
    // The alert's rectangle comes first; the checks only require a positive height and width.
    const int top = a.word(), left = a.word(), bottom = a.word(), right = a.word();
    EXPECT_LT(top, bottom);
    EXPECT_LT(left, right);
    EXPECT_EQ(a.word(), 16990) << "the item list";
    a.word();  // the stages
    EXPECT_EQ(a.at, alert->data.size()) << "an alert template of 12 bytes";

    const rez::Resource* list = findRez(resources, "DITL", 16990);
    ASSERT_NE(list, nullptr);
    BigEndian d{list->data};
    // The list stores its item count minus one.
    const int count = d.word() + 1;
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(d.byte(), 0u) << "the handle's place";
        // Each item's rectangle must lie within the alert's own size, bottom - top by right -
        // left, with a positive height and width.
        const int t = d.word(), l = d.word(), b = d.word(), r = d.word();
        // Within the alert's content.
        EXPECT_TRUE(0 <= t && t < b && b <= bottom - top && 0 <= l && l < r && r <= right - left)
            << "item " << i + 1 << ": " << t << " " << l << " " << b << " " << r;
        // The high bit marks an item disabled and the low seven bits give its kind. So "disabled 8
        // ^0" comes from the byte 0x88, and "enabled 4 OK" from 0x04.
        const unsigned kind = d.byte();
        const std::string text = d.pstring();
        items.push_back(std::string(kind & 0x80 ? "disabled " : "enabled ") + std::to_string(kind & 0x7F) + " " +
                        text);
        // Items start on even offsets, so an item that ends on an odd offset is followed by one
        // zero byte.
        if (d.at % 2) {
            EXPECT_EQ(d.byte(), 0u);
        }
    }
    // No bytes may follow the last item.
    EXPECT_EQ(d.at, list->data.size());
    // Item 1, the button that Return presses; the message as a static text.
    EXPECT_EQ(items, (std::vector<std::string>{"enabled 4 OK", "disabled 8 ^0"}));
}

INSTANTIATE_TEST_SUITE_P(Products, MacMessages, ::testing::Values("halvane", "glimra"),
                         [](const auto& info) { return std::string(info.param); });

// --- The bundles the build lays out ------------------------------------------

// The top dictionary of an XML property list whose values are strings, true
// or false (given as "true" and "false").
std::map<std::string, std::string> plistDictionary(const std::string& text) {
    // A cursor at walks the text. accept skips whitespace and consumes a literal if it is there;
    // expect throws with the byte offset where the match failed.
    std::size_t at = 0;
    auto blanks = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    };
    auto accept = [&](const std::string& s) {
        blanks();
        if (text.compare(at, s.size(), s) != 0) return false;
        at += s.size();
        return true;
    };
    auto expect = [&](const std::string& s) {
        if (!accept(s)) throw std::runtime_error("Info.plist: " + s + " expected at byte " + std::to_string(at));
    };
    // Reads <tag>text</tag> and decodes the five predefined XML entities. Any other markup or bare
    // ampersand inside throws, so nested values are refused.
    auto element = [&](const std::string& tag) {
        expect("<" + tag + ">");
        const std::size_t end = text.find("</" + tag + ">", at);
        if (end == std::string::npos) throw std::runtime_error("Info.plist: <" + tag + "> not closed");
        std::string raw = text.substr(at, end - at), value;
        // Steps past the closing tag: "</" and ">" add 3 to the tag's length, so "</key>" takes 6
        // bytes.
        at = end + tag.size() + 3;
        static const std::map<std::string, char> entities = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (std::size_t i = 0; i < raw.size();) {
            bool done = false;
            for (const auto& e : entities)
                if (raw.compare(i, e.first.size(), e.first) == 0) {
                    value += e.second;
                    i += e.first.size();
                    done = true;
                }
            if (done) continue;
            if (raw[i] == '<' || raw[i] == '&') throw std::runtime_error("Info.plist: markup inside <" + tag + ">");
            value += raw[i++];
        }
        return value;
    };
    // The prolog, the doctype and the root must match these texts exactly, apart from whitespace
    // between them.
    expect("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    expect("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    expect("<plist version=\"1.0\">");
    expect("<dict>");
    std::map<std::string, std::string> dict;
    while (!accept("</dict>")) {
        const std::string key = element("key");
        // A value must be <true/>, <false/> or a string. Anything else, such as <array>, makes
        // element throw "<string> expected".
        std::string value = accept("<true/>") ? "true" : accept("<false/>") ? "false" : element("string");
        // A repeated key throws.
        if (!dict.emplace(key, value).second) throw std::runtime_error("Info.plist: " + key + " twice");
    }
    expect("</plist>");
    // Only whitespace may follow </plist>.
    blanks();
    if (at != text.size()) throw std::runtime_error("Info.plist: more after </plist>");
    return dict;
}

class MacBundle : public ::testing::TestWithParam<const char*> {
protected:
    const Product& product() const { return productOf({GetParam(), Arch::X86_64}); }
    std::string contents() const {
        // Gives <bundle dir>/<kProductName>.plugin/Contents.
        return std::string(VEXLOR_BUNDLE_DIR) + "/" + productSourceString(product(), "kProductName") + ".plugin/Contents";
    }
    // The bundle's source folder, named as the dialog finds the bundle.
    std::string sourceFolder() const {
        return kSourceDir + "/resources/mac/" + productSourceString(product(), "kMacBundleIdentifier");
    }
};

TEST_P(MacBundle, InfoPlistAndPkgInfoNameTheProduct) {
    const std::string name = productSourceString(product(), "kProductName");
    const std::string title = productSourceString(product(), "kProductTitle");
    const std::string identifier = productSourceString(product(), "kMacBundleIdentifier");
    ASSERT_FALSE(name.empty());
    ASSERT_FALSE(identifier.empty());
    // The title must start with the name, a blank and a v, and the version is the rest; for
    // example, name X and title "X v2.1" give "2.1".
    ASSERT_EQ(title.rfind(name + " v", 0), 0u) << title;
    const std::string version = title.substr(name.size() + 2);
    const std::map<std::string, std::string> expected = {
        {"CFBundleDevelopmentRegion", "English"},
        {"CFBundleExecutable", name},
        {"CFBundleIdentifier", identifier},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"CFBundleName", name},
        {"CFBundlePackageType", "8BFM"},  // the property list's kind
        {"CFBundleShortVersionString", version},
        {"CFBundleSignature", "8BIM"},  // the host's
        {"CFBundleVersion", version},
        {"CSResourcesFileMapped", "true"},
    };
    // The whole dictionary must equal expected, with no key more and none less.
    EXPECT_EQ(plistDictionary(srctext::readFile(contents() + "/Info.plist")), expected);
    // PkgInfo is the package type followed by the signature, with no separator.
    EXPECT_EQ(srctext::readFile(contents() + "/PkgInfo"), "8BFM8BIM");
}

TEST_P(MacBundle, HoldsTheModuleTheNibAndTheRegistrationSource) {
    namespace fs = std::filesystem;
    const std::string name = productSourceString(product(), "kProductName");
    std::set<std::string> files;
    // Collects the relative paths of every regular file under Contents, at any depth; directories
    // themselves are not listed.
    for (const auto& entry : fs::recursive_directory_iterator(contents()))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), contents()).string());
    const std::string rez = std::string(GetParam()) + ".r";
    // Exactly these seven files; any extra or missing file fails.
    EXPECT_EQ(files, (std::set<std::string>{"Info.plist", "PkgInfo", "MacOS/" + name, "Resources/PrototypeGUI.nib.txt",
                                            "Resources/" + rez, "Resources/vexlor_registration.r",
                                            "Resources/vexlor_alerts.r"}));
    const std::string module = std::string(VEXLOR_PLUGIN_DIR) + "/" + GetParam() + ".plugin.so";
    // The executable must be byte for byte the built module of the same product.
    EXPECT_TRUE(srctext::readFile(contents() + "/MacOS/" + name) == srctext::readFile(module))
        << "MacOS/" << name << " is not " << module;
    EXPECT_TRUE(srctext::readFile(contents() + "/Resources/PrototypeGUI.nib.txt") ==
                srctext::readFile(sourceFolder() + "/PrototypeGUI.nib.txt"));
    // The bundle's registration source compiles from its own folder.
    const auto inBundle = rez::readFile(contents() + "/Resources/" + rez);
    const auto inSource = rez::readFile(kSourceDir + "/resources/mac/" + rez);
    // The two reads must give the same resources in the same order, compared by type and bytes.
    ASSERT_EQ(inBundle.size(), inSource.size());
    for (std::size_t i = 0; i < inBundle.size(); ++i) {
        EXPECT_EQ(inBundle[i].type, inSource[i].type);
        EXPECT_EQ(inBundle[i].data, inSource[i].data);
    }
}

INSTANTIATE_TEST_SUITE_P(Products, MacBundle, ::testing::Values("halvane", "glimra"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
