/*
 * Builds a synthetic HTML dictionary in Windows-1251 up to a requested size and counts the
 * articles in such a text. The Writer appends everything to one output string: a fixed head, then
 * articles until the size is reached, then a fixed tail. An article is a heading followed by
 * sentences, and sentences are runs of words drawn from the tables or put together from syllables.
 * One random generator feeds every choice, so adding, removing or moving a draw changes all the
 * text after it. Finished headings are kept so that later articles can link back to them.
 */
#include "glossary.h"

#include <array>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/codepage.h"
#include "text/compare.h"

namespace dravik::bench {
namespace {

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // Only the counter is stored. The mixing below works on the local copy, so it never feeds
        // back into the sequence.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 for n below 2^32.
    size_t Below(size_t n) { return static_cast<size_t>(((Next() >> 32) * n) >> 32); }
    // Uses one draw whatever p is. Percent(8) holds when Below(100) gives 0 to 7, which is 8
    // values of 100.
    bool Percent(int p) { return Below(100) < static_cast<size_t>(p); }
    template <typename T>
    const T& Pick(const std::vector<T>& v) {
        // The vector must not be empty: Below(0) returns 0, and v[0] would then read past the end.
        // An entry listed several times is picked that much more often.
        return v[Below(v.size())];
    }

  private:
    uint64_t state_;
};

// The word tables are written here in UTF-8 and turned into Windows-1251 once.
std::vector<std::string> ToCp1251(std::initializer_list<std::string_view> words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (std::string_view w : words) out.push_back(Utf8ToCp1251(w));
    return out;
}

// The vocabulary in its final encoding, so the Writer can append entries as they are. Each vector
// is passed to Pick and so needs at least one entry.
struct Words {
    std::vector<std::string> common = ToCp1251({
        "город",      "царь",     "сын",         "брат",        "пророк",     "земля",
        "народ",      "храм",     "книга",       "глава",       "место",      "имя",
        "слово",      "время",    "дом",         "отец",        "мать",       "вода",
        "гора",       "река",     "море",        "путь",        "жизнь",      "закон",
        "завет",      "вера",     "дух",         "свет",        "день",       "ночь",
        "небо",       "первый",   "древний",     "великий",     "святой",     "новый",
        "малый",      "южный",    "северный",    "израильский", "египетский", "называемый",
        "живший",     "бывший",   "упоминаемый", "находился",   "означает",   "упоминается",
        "называлось", "был",      "жил",         "пришёл",      "построил",   "получил",
        "в",          "на",       "и",           "с",           "по",         "из",
        "от",         "до",       "при",         "для",         "к",          "о",
        "также",      "ещё",      "который",     "этот",        "его",        "их",
        "после",      "между",    "около",       "перевод",     "значение",   "колено",
        "потомок",    "пастух",   "священник",   "долина",      "пустыня",    "столица",
        "область",    "войско",   "жертвенник",  "праздник",    "обычай",     "рукопись",
        "толкование", "предание", "летопись",    "страна",      "остров",     "источник",
        "ёмкость",    "мера",     "вес",         "серебро",     "золото",     "медь",
        "масло",      "хлеб",     "вино",        "овца",        "верблюд",    "осёл",
    });
    std::vector<std::string> abbreviations = ToCp1251({
        "см.",
        "ср.",
        "т. е.",
        "гл.",
        "ст.",
        "евр.",
        "греч.",
        "лат.",
        "арамейск.",
        "букв.",
    });
    std::vector<std::string> books = ToCp1251({
        "Быт.",   "Исх.",   "Лев.", "Чис.",   "Втор.", "Нав.", "Суд.", "Руф.",
        "1 Цар.", "2 Цар.", "Пс.",  "Притч.", "Ис.",   "Иер.", "Иез.", "Дан.",
        "Мф.",    "Мк.",    "Лк.",  "Ин.",    "Деян.", "Рим.", "Евр.", "Откр.",
    });
    // Syllables for headings: enough of them that a few hundred thousand headings stay
    // distinct with few retries.
    std::vector<std::string> onsets = ToCp1251({
        "б", "в", "г", "д", "ж", "з",  "к",  "л",  "м",  "н",  "п",  "р",  "с",  "т",  "ф",
        "х", "ц", "ч", "ш", "щ", "бр", "гл", "др", "кр", "пр", "ст", "тр", "зв", "сл", "хр",
    });
    std::vector<std::string> vowels = ToCp1251({
        "а",
        "е",
        "и",
        "о",
        "у",
        "ы",
        "э",
        "ю",
        "я",
        "ё",
        "ай",
        "ей",
        "ия",
    });
    // The three blanks are weights: 3 syllables in 10 end in their vowel. With 30 onsets, 13
    // vowels and 8 different codas there are up to 3,120 syllables, and so millions of
    // two-syllable words.
    std::vector<std::string> codas = ToCp1251({"", "", "", "н", "м", "р", "л", "с", "ф", "к"});
    std::string dash = Utf8ToCp1251("\u2014");    // em dash, one byte 0x97
    std::string number = Utf8ToCp1251("\u2116");  // the numero sign, 0xB9
    std::string heading2 = Utf8ToCp1251("или");
};

class Writer {
  public:
    explicit Writer(const GlossaryOptions& options) : options_(options), rnd_(options.seed) {
        // The extra room is for the last article, which may run past the requested size, and
        // spares a large buffer a late reallocation.
        out_.reserve(options.size + 8192);
    }

    // To be called once per Writer, as it gives its output string away.
    std::string Run() {
        out_ += "<html>\r\n<head>\r\n<title>";
        out_ += Utf8ToCp1251("Большой словарь для проверки скорости");
        out_ +=
            "</title>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=windows-1251\">\r\n</head>\r\n<body bgcolor=white>\r\n<h1>";
        out_ += Utf8ToCp1251("Словарь");
        out_ += "</h1>\r\n";
        // The tail is counted before it is written, so the loop ends as soon as the whole document
        // would reach the size. A size no larger than head and tail together gives a document
        // without articles.
        const std::string_view tail = "</body>\r\n</html>\r\n";
        while (out_.size() + tail.size() < options_.size) Article();
        out_ += tail;
        // A member is not moved on return by itself; without std::move the whole document would be
        // copied.
        return std::move(out_);
    }

  private:
    std::string Syllable() {
        return rnd_.Pick(words_.onsets) + rnd_.Pick(words_.vowels) + rnd_.Pick(words_.codas);
    }

    std::string PseudoWord(size_t minSyllables, size_t maxSyllables) {
        std::string w;
        size_t n = minSyllables + rnd_.Below(maxSyllables - minSyllables + 1);
        for (size_t i = 0; i < n; ++i) w += Syllable();
        return w;
    }

    static std::string Capital(std::string w) {
        // Changing one byte is enough because a Windows-1251 letter is one byte. The cast to
        // unsigned char keeps Cyrillic bytes, which lie above 0x7F, from becoming negative.
        if (!w.empty()) w[0] = static_cast<char>(ToUpperByte(static_cast<unsigned char>(w[0])));
        return w;
    }

    std::string NewHeading() {
        for (;;) {
            std::string h = Capital(PseudoWord(2, 4));
            if (rnd_.Percent(8)) {  // two words
                h += ' ';
                h += PseudoWord(1, 3);
            }
            if (rnd_.Percent(3)) {  // "Xxx, или Yyy"
                h += ", ";
                h += words_.heading2;
                h += ' ';
                h += Capital(PseudoWord(2, 3));
            }
            if (rnd_.Percent(3)) h = UpperCase(h);
            // The key is in lower case, so a heading in capitals counts as a duplicate of the same
            // one in mixed case. A duplicate starts over with fresh draws. The comma is added
            // after this test, so two headings cannot differ by it alone.
            if (!seen_.insert(LowerCase(h)).second) continue;
            if (rnd_.Percent(2)) h += ",";  // a comma inside the bold, as some sources have
            return h;
        }
    }

    // A run of words, now and then a link to an earlier article or a reference in italics.
    void WordRun(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            Space();
            // One draw selects the kind by bands: 70% table words, 15% made-up words, 5%
            // abbreviations, 3% links, 3% book references, 4% numbers.
            int kind = static_cast<int>(rnd_.Below(100));
            if (kind < 70) {
                Put(rnd_.Pick(words_.common));
            } else if (kind < 85) {
                Put(PseudoWord(1, 4));
            } else if (kind < 90) {
                // An empty list of headings sends 90 to 92 on to the next branch, so the first
                // article gets book references in place of links.
                Put(rnd_.Pick(words_.abbreviations));
            } else if (kind < 93 && !headings_.empty()) {
                const std::string& target = rnd_.Pick(headings_);
                Put("<a href=\"#" + target + "\">" + target + "</a>");
            } else if (kind < 96) {
                Put("<i>" + rnd_.Pick(words_.books) + " " + std::to_string(1 + rnd_.Below(50)) +
                    ":" + std::to_string(1 + rnd_.Below(40)) + "</i>");
            } else {
                Put(std::to_string(1 + rnd_.Below(2000)));
            }
        }
    }

    void Sentence() {
        // 4 to 15 words.
        WordRun(4 + rnd_.Below(12));
        // 43 sentences in 100 get one of these extras, which put entities, straight quotes and
        // single special bytes into the text; from 43 up nothing is added.
        int kind = static_cast<int>(rnd_.Below(100));
        if (kind < 12) {
            Space();
            Put("&laquo;" + rnd_.Pick(words_.common) + " " + PseudoWord(1, 3) + "&raquo;");
        } else if (kind < 22) {
            Space();
            Put("&quot;" + rnd_.Pick(words_.common) + "&quot;");
        } else if (kind < 30) {
            Space();
            Put("\"" + rnd_.Pick(words_.common) + " " + rnd_.Pick(words_.common) + "\"");
        } else if (kind < 36) {
            Space();
            Put("(<i>" + rnd_.Pick(words_.abbreviations) + "</i> " + PseudoWord(2, 3) + ")");
        } else if (kind < 40) {
            Space();
            Put(words_.dash);
        } else if (kind < 42) {
            Space();
            Put("&nbsp;" + words_.number + "&nbsp;" + std::to_string(1 + rnd_.Below(99)));
        } else if (kind < 43) {
            Space();
            Put("&#151;");
        }
        int end = static_cast<int>(rnd_.Below(100));
        Put(end < 55 ? "." : end < 80 ? ";" : end < 95 ? "," : ":");
    }

    void Article() {
        std::string heading = NewHeading();
        // Set here because the line end that closes the previous article does not move it.
        lineStart_ = out_.size();
        out_ += "<p><b>";
        out_ += heading;
        out_ += "</b>";
        // One article in five has 1 to 12 sentences, the others 1 to 4.
        size_t sentences = 1 + rnd_.Below(rnd_.Percent(20) ? 12 : 4);
        for (size_t s = 0; s < sentences; ++s) {
            Sentence();
            if (rnd_.Percent(8)) {
                Put(" <br>");
            } else if (rnd_.Percent(2)) {
                out_ += "</p>\r\n<p>";  // a paragraph of the same article
                // The new line already holds the 3 bytes of "<p>", and they count towards its
                // length.
                lineStart_ = out_.size() - 3;
            }
        }
        if (rnd_.Percent(1)) {
            out_ += " <!-- ";
            out_ += PseudoWord(2, 3);
            out_ += " -->";
        }
        out_ += "</p>\r\n";
        // Stored last, so an article never links to itself.
        headings_.push_back(std::move(heading));
    }

    void Space() {
        // Lines are wrapped at a blank, as an editor that saved the source would have done.
        if (out_.size() - lineStart_ > 76) {
            out_ += "\r\n";
            lineStart_ = out_.size();
        } else {
            out_ += ' ';
        }
    }

    void Put(const std::string& s) { out_ += s; }

    // Held by reference, so the options must outlive the Writer.
    const GlossaryOptions& options_;
    Random rnd_;
    Words words_;
    std::string out_;
    // Offset in out_ where the current line begins; Space measures the line from it.
    size_t lineStart_ = 0;
    std::vector<std::string> headings_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::string MakeGlossary(const GlossaryOptions& options) {
    return Writer(options).Run();
}

GlossaryFacts CountArticles(const std::string& glossary) {
    // Paragraph breaks inside a generated article write "<p>" without "<b>", so they do not add to
    // the count.
    return {CountAll(glossary, "<p><b>", Compare::Exact)};
}

}  // namespace dravik::bench
