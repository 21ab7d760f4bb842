// The text search: folding, the per-drink tests in every scope, number mode
// and the Find row on the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/browser/drink_fixture.h"

namespace {

void set_search(const std::string& text, int scope = 0) {
    std::memcpy(search_text, text.c_str(), text.size() + 1);
    search_length = static_cast<int>(text.size());
    search_scope = scope;
}

struct FindCase {
    const char* search;
    const char* text;
    int expected;
};

TEST(Search, FindTextFoldsLettersAndCutsTrailingBlanks) {
    test_host_start({});
    const FindCase cases[] = {
        {"MOJ", "Mojito", 0},
        {"ito", "MOJITO", 3},
        {"gin", "sloe gin", 5},
        {"\x84", "K\x8e" "rnten", 1},    // a-umlaut finds A-umlaut
        {"\x8e", "k\x84" "rnten", 1},    // and the other way round
        {"\x94l", "\x99L", 0},           // o-umlaut, O-umlaut
        {"\x86", "\x8f", 0},             // a-ring, A-ring
        {"\x81", "M\x9a" "nster", 1},    // u-umlaut finds U-umlaut
        {"\x82", "\x90" "clair", -1},    // e-acute is not folded
        {"gin ", "sloe gin   ", -1},     // the line's trailing blanks are cut first
        {"gin ", "gin fizz", 0},
        {"fizzy", "fizz", -1},           // the text ends inside the search text
        {"zz", "fizz", 2},
        {"", "anything", -1},
        {"x", "", -1},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " in " + c.text);
        set_search(c.search);
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(find_text(text), c.expected);
    }
    set_search("a");
    char text[] = "rum   ";
    find_text(text);
    EXPECT_STREQ(text, "rum");
}

// The search as plainly written: fold both sides, cut the text's trailing
// blanks, try every start.
int reference_find(const std::string& search, std::string text) {
    auto fold = [](unsigned char c) -> unsigned char {
        if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
        switch (c) {
        case 132: return 142;
        case 148: return 153;
        case 129: return 154;
        case 134: return 143;
        default: return c;
        }
    };
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (search.empty()) return -1;
    for (size_t j = 0; j + search.size() <= text.size(); ++j) {
        size_t k = 0;
        while (k < search.size() && fold(text[j + k]) == fold(search[k])) ++k;
        if (k == search.size()) return static_cast<int>(j);
    }
    return -1;
}

TEST(Search, AgreesWithThePlainSearchOnGeneratedLines) {
    // Few letters, so that hits, near hits and hits across eight-character
    // steps are common; lines of every length and blank tails.
    const char alphabet[] = {'g', 'G', 'i', ' ', '\x84', '\x8e', 'n', '#'};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < MAX_DRINKS; ++i) {
        std::string text;
        for (uint32_t n = next(40); n > 0; --n) text += alphabet[next(8)];
        text += std::string(next(12), ' ');
        lines.push_back(text);
    }
    std::vector<DrinkLines> list;
    for (size_t i = 0; i < lines.size(); ++i)
        list.push_back({static_cast<int>(i + 1), lines[i], "A1 B1 C1 D1 E1", {"+" + lines[i]}});
    for (int field_columns : {60, 21, 14}) {
        SCOPED_TRACE(field_columns);
        TestHostOptions o;
        o.lines = drink_lines(list);
        o.field_columns = field_columns;
        start_catalogue(o);
        ASSERT_EQ(drink_count, MAX_DRINKS);
        for (int round = 0; round < 60; ++round) {
            std::string search;
            for (uint32_t n = 1 + next(4); n > 0; --n) search += alphabet[next(8)];
            set_search(search, 0);
            for (size_t i = 0; i < lines.size(); ++i) {
                std::string kept = lines[i].substr(0, static_cast<size_t>(field_columns));
                int expected = reference_find(search, kept);
                char text[64];
                std::strcpy(text, lines[i].c_str());
                ASSERT_EQ(find_text(text), reference_find(search, lines[i]))
                    << "[" << search << "] in [" << lines[i] << "]";
                ASSERT_EQ(name_matches(static_cast<int>(i)), expected >= 0 ? 1 : 0)
                    << "[" << search << "] in [" << kept << "]";
                ASSERT_EQ(booze_decoration_matches(static_cast<int>(i)), expected >= 0 ? 1 : 0);
            }
        }
    }
}

// Mojito: name hit for "gin"? no. Martinez: booze Gin. Tonic: a decoration
// holding ginger.  Gin Rickey: the name.  The last drink has a "+gin" line
// after its decoration and another after a comment: neither belongs to it.
const std::vector<DrinkLines> scope_drinks = {
    {1, "Mojito", "A3 B2 C2 D12 E1", {"+rum", "-mint"}},
    {2, "Martinez", "A2 B3 C2 D2 E3", {"+Gin", "+sweet vermouth", "-cherry"}},
    {3, "Tonic", "A4 B5 C2 D21 E1", {"+tonic water", "-sprig of ginger"}},
    {4, "Gin Rickey", "A4 B2 C2 D5 E1", {"+lime", "-lime"}},
    {5, "Daiquiri", "A2 B2 C2 D9 E2", {"+rum", "-lime", "+gin", "*", "+gin"}},
};

TEST(Search, ScopesChooseTheLinesSearched) {
    start_catalogue(scope_drinks);
    ASSERT_EQ(drink_count, 5);
    struct Row {
        int scope;
        int name[5];
        int booze_decoration[5];
    } rows[] = {
        {0, {0, 0, 0, 1, 0}, {0, 1, 1, 0, 0}},
        {1, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}},
        {3, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
        {4, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},
        {5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        set_search("gin", r.scope);
        for (int d = 0; d < 5; ++d) {
            SCOPED_TRACE("scope " + std::to_string(r.scope) + " drink " + std::to_string(d + 1));
            EXPECT_EQ(name_matches(d), r.name[d]);
            EXPECT_EQ(booze_decoration_matches(d), r.booze_decoration[d]);
        }
    }
    set_search("");
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(name_matches(d), 1);
        EXPECT_EQ(booze_decoration_matches(d), 1);
        EXPECT_EQ(number_matches(d), 1);
    }
}

TEST(Search, NameSearchCoversTheWholeLine) {
    // The panel shows 80 characters; the search reads the line to its end.
    start_catalogue({{1, std::string(85, '.') + "Sazerac", "A1 B1 C1 D1 E1", {"+rye"}}});
    set_search("sazerac", 1);
    EXPECT_EQ(name_matches(0), 1);
}

TEST(Search, WalkEndsAtTheFieldsEnd) {
    TestHostOptions o;
    o.lines = drink_lines({{1, "Mule", "A4 B2 C2 D12 E1", {"+vodka", "-lime", "-ginger beer"}}});
    o.line_count = 5;  // the "-ginger beer" line lies beyond the field proper
    start_catalogue(o);
    ASSERT_EQ(drink_count, 1);
    set_search("ginger", 0);
    EXPECT_EQ(booze_decoration_matches(0), 0);
    set_search("lime", 4);
    EXPECT_EQ(booze_decoration_matches(0), 1);
}

TEST(Search, ANulInTheFieldEndsTheLine) {
    start_catalogue({{1, std::string("Sour\0Gin", 8), "A2 B2 C2 D4 E2", {std::string("+rum\0gin", 8)}}});
    ASSERT_EQ(drink_count, 1);
    set_search("gin", 0);
    EXPECT_EQ(name_matches(0), 0);
    EXPECT_EQ(booze_decoration_matches(0), 0);
    set_search("rum", 0);
    EXPECT_EQ(booze_decoration_matches(0), 1);
    // A NUL in the search text finds nothing, not even across two lines.
    start_catalogue({{1, "Sour", "A2 B2 C2 D4 E2", {"+rum", "+gin"}}});
    set_search(std::string("m\0g", 3), 0);
    EXPECT_EQ(booze_decoration_matches(0), 0);
    set_search(std::string("r\0", 2), 0);
    EXPECT_EQ(name_matches(0), 0);
}

// The folded texts have a bounded room (a mebibyte): a drink whose lines do
// not fit in what is left is searched in the edit field, with the same
// results, and a smaller drink after it still fits.
TEST(Search, ADrinkBeyondTheFoldedTextsRoomIsSearchedInTheField) {
    std::vector<std::string> big(11000, "+" + std::string(98, 'w') + "a");
    big.back() = "+" + std::string(90, 'w') + " Needle";
    big.push_back("-needle of pine");
    const std::vector<DrinkLines> list = {
        {1, "Small", "A1 B1 C1 D1 E1", {"+rum", "-needle"}},
        {2, "Big needle", "A1 B1 C1 D1 E1", big},
        {3, "Needle", "A1 B1 C1 D1 E1", {"+gin", "-lime"}},
        {4, "Plain", "A1 B1 C1 D1 E1", {"+gin", "-lime"}},
    };
    start_catalogue(list);
    ASSERT_EQ(drink_count, 4);
    const struct {
        const char* search;
        int scope;
        int name[4];
        int booze_decoration[4];
    } rows[] = {
        {"needle", 0, {0, 1, 1, 0}, {1, 1, 0, 0}},
        {"needle", 3, {0, 0, 0, 0}, {0, 1, 0, 0}},
        {"pine", 4, {0, 0, 0, 0}, {0, 1, 0, 0}},
        {"wa", 3, {0, 0, 0, 0}, {0, 1, 0, 0}},
        {"lime", 2, {0, 0, 0, 0}, {0, 0, 1, 1}},
    };
    for (const auto& r : rows) {
        set_search(r.search, r.scope);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(std::string(r.search) + " scope " + std::to_string(r.scope) + " drink " +
                         std::to_string(d + 1));
            EXPECT_EQ(name_matches(d), r.name[d]);
            EXPECT_EQ(booze_decoration_matches(d), r.booze_decoration[d]);
        }
    }
}

TEST(Search, NumberSearchReadsTheControlColumn) {
    std::vector<DrinkLines> list;
    for (int k = 1; k <= 21; ++k) list.push_back({k, "Drink", "A1 B1 C1 D1 E1", {"+x"}});
    start_catalogue(list);
    ASSERT_EQ(drink_count, 21);
    set_search("#1", 5);
    std::vector<int> found;
    for (int d = 0; d < drink_count; ++d)
        if (number_matches(d)) found.push_back(drinks[d].id);
    EXPECT_EQ(found, (std::vector<int>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    set_search("#", 5);
    for (int d = 0; d < drink_count; ++d) EXPECT_EQ(number_matches(d), 1);
}

void expect_find_row(const std::string& typed, const std::string& scope) {
    EXPECT_EQ(screen_text(3, 3, 5), "Find:");
    EXPECT_EQ(screen_colour(3, 3), 49);
    EXPECT_EQ(screen_text(3, 13, 32), typed + std::string(32 - typed.size(), ' '));
    for (int c = 13; c <= 44; ++c) EXPECT_EQ(screen_colour(3, c), 64) << c;
    EXPECT_EQ(screen_text(3, 47, 5), "From:");
    EXPECT_EQ(screen_colour(3, 47), 49);
    EXPECT_EQ(screen_text(3, 54, 23), scope + std::string(23 - scope.size(), ' '));
    for (int c = 54; c <= 76; ++c) EXPECT_EQ(screen_colour(3, c), 65) << c;
    EXPECT_EQ(screen_colour(3, 77), 7);  // untouched beyond the scope field
}

TEST(FindRow, TypingDeletingAndTheFullField) {
    test_host_start({});
    reset_find_field();
    expect_find_row("", "Name, Booze, Decoration");
    EXPECT_EQ(browser_row, 3);
    EXPECT_EQ(browser_column, 13);

    for (char c : std::string("Gin")) type_search_char(c);
    expect_find_row("Gin", "Name, Booze, Decoration");
    EXPECT_STREQ(search_text, "Gin");
    EXPECT_EQ(browser_column, 16);

    delete_search_char();
    expect_find_row("Gi", "Name, Booze, Decoration");
    EXPECT_STREQ(search_text, "Gi");
    EXPECT_EQ(browser_column, 15);

    while (search_length < MAX_SEARCH_LENGTH) type_search_char('z');
    std::string full = "Gi" + std::string(30, 'z');
    type_search_char('!');  // the 33rd character is refused
    EXPECT_EQ(search_length, 32);
    EXPECT_EQ(std::string(search_text), full);
    expect_find_row(full, "Name, Booze, Decoration");
    EXPECT_EQ(screen_text(3, 45, 1), " ");

    // Deleting on the empty field only redraws it.
    while (search_length > 0) delete_search_char();
    delete_search_char();
    EXPECT_EQ(search_length, 0);
    EXPECT_EQ(browser_column, 13);
    expect_find_row("", "Name, Booze, Decoration");
}

TEST(FindRow, TabCyclesThroughTheFiveScopes) {
    test_host_start({});
    reset_find_field();
    const char* shown[] = {"Name", "Booze, Decoration", "Booze", "Decoration",
                           "Name, Booze, Decoration"};
    for (const char* name : shown) {
        next_scope();
        expect_find_row("", name);
    }
    EXPECT_EQ(search_scope, 0);
    // A scope left at "Drink number" starts the cycle again.
    search_scope = 5;
    next_scope();
    EXPECT_EQ(search_scope, 0);
    expect_find_row("", "Name, Booze, Decoration");
}

TEST(FindRow, NumberModeEndsWithItsLastCharacter) {
    test_host_start({});
    number_mode = 1;
    reset_find_field();
    EXPECT_EQ(search_scope, 5);
    type_search_char('#');
    type_search_char('1');
    expect_find_row("#1", "Drink number");
    delete_search_char();
    EXPECT_EQ(number_mode, 1);
    delete_search_char();
    EXPECT_EQ(number_mode, 0);
    EXPECT_EQ(search_scope, 0);
    expect_find_row("", "Name, Booze, Decoration");
}

}  // namespace
