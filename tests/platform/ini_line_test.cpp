/*
 * Checks that IniLineValue returns a key's text from the named section of a settings file, and
 * nullopt when the file, the section or the key is missing.
 */
#include "ini_line.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>

using kravin::platform::IniLineValue;
using kravin::test::TempDir;

TEST(IniLine, TheValueAsItsLineHoldsIt)
{
    TempDir dir;
    const std::string file = dir / "settings.conf";
    // The text mixes CRLF and LF endings and has a commented key and spaces around "=". It also
    // has a quoted value, an empty one and a key repeated within and across sections.
    const std::string text =
        "[General]\r\n"
        "EXTRA_PORTS=/not/this/section\r\n"
        "[QVCFG]\n"
        "; EXTRA_PORTS=/a/comment\n"
        "COM=/dev/ttyS0\n"
        "EXTRA_PORTS = /dev/pts/1;/dev/pts/2 ; trailing \r\n"
        "QUOTED=\"/a;/b\"\n"
        "EMPTY=\n"
        "TWICE=first\n"
        "TWICE=second\n"
        "[Other]\n"
        "TWICE=third\n";
    kravin::test::writeBytes(file, std::vector<unsigned char>(text.begin(), text.end()));
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    // The value is trimmed, keeps its inner ";" and quotes, and the last duplicate in a section
    // wins. Keys match case-sensitively.
    const Case cases[] = {
        {"QVCFG", "EXTRA_PORTS", "/dev/pts/1;/dev/pts/2 ; trailing"},
        {"General", "EXTRA_PORTS", "/not/this/section"},
        {"QVCFG", "QUOTED", "\"/a;/b\""},
        {"QVCFG", "EMPTY", ""},
        {"QVCFG", "TWICE", "second"},
        {"Other", "TWICE", "third"},
        {"QVCFG", "extra_ports", std::nullopt},
        {"QVCFG", "MISSING", std::nullopt},
        {"Nowhere", "COM", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(IniLineValue(file, c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(IniLineValue(dir / "absent.conf", "QVCFG", "COM"), std::nullopt);
    // A pipe in the file's place is no settings file: nothing is read from it (nor waited for).
    ASSERT_EQ(::mkfifo((dir / "pipe.conf").c_str(), 0600), 0);
    EXPECT_EQ(IniLineValue(dir / "pipe.conf", "QVCFG", "COM"), std::nullopt);
}
