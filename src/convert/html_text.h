// One article's HTML (or plain text) as Unicode text with its formatting, for the writers of
// the Unicode outputs. Nothing of the text is lost: every character reference is decoded as an
// HTML5 browser decodes it, and only markup, comments, scripts and styles go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/wrapped_lines.h"

namespace dravik {

// The formatting of a run, any mix of these bits.
enum RunFormat : uint8_t {
    kRunBold = 1,       // b, strong
    kRunItalic = 2,     // i, em
    kRunUnderline = 4,  // u, ins
    kRunSub = 8,        // sub
    kRunSup = 16,       // sup
};

// What a link of an article leads to.
enum class LinkKind : uint8_t {
    kUnresolved,  // a place of the source ("#id", "file.htm#id", "file.htm"): not looked up yet
    kArticle,     // an article of the dictionary: its heading is the link's target
    kSelf,        // the article that holds the link (a permalink): dropped with its text
    kNowhere,     // a place of the source that no article holds: written as text
    kExternal,    // outside the source: "http:", "https:", "ftp:", "mailto:"
    kFile,        // a local file that is no page (a sound, a picture): a media point too
    kText,        // an href no output takes ("javascript:", "data:", an empty one): text
};

// What stands at a media point.
enum class MediaKind : uint8_t {
    kPicture,  // img src
    kSound,    // audio src, or source src inside audio
    kVideo,    // video src, or source src inside video
    kFile,     // a href to a local file that is no page; the link's text goes with it
};

// Lines of runs of UTF-8 text. The runs of a line follow one another in `text`, no run is
// empty, and two neighbouring runs of a line differ in format or link or have a media point
// between them (a point never stands inside a run). A line may be empty (two line breaks in a
// row); the first and the last line never are (a line holding only a media point is not empty).
// Line breaks are not in `text`.
// Links and media points cost nothing where an article has none: their references are kept in
// `refs`, whose memory, like that of the vectors, serves article after article.
struct RichText {
    struct Run {
        size_t begin = 0, end = 0;  // bytes of `text`
        uint8_t format = 0;         // RunFormat bits
        uint32_t link = 0;          // 0: no link; else the run is text of links[link - 1]
    };
    struct Line {
        size_t firstRun = 0, endRun = 0;  // runs[firstRun, endRun)
    };
    // A link: the runs whose `link` names it are its text (they may run over lines). Its href
    // is UTF-8 with its character references decoded.
    struct Link {
        size_t href = 0, hrefSize = 0;      // bytes of `refs`
        size_t target = 0, targetSize = 0;  // of a kArticle link: its heading, bytes of `refs`
        LinkKind kind = LinkKind::kUnresolved;
    };
    // A picture, sound or video of the article, or a link to a local file: it stands on line
    // `line` at byte `at` of `text` (after the runs that end there and before those that begin
    // there). Its reference and its alternative text are UTF-8, character references decoded.
    struct Media {
        size_t line = 0;
        size_t at = 0;
        size_t src = 0, srcSize = 0;  // bytes of `refs`: the raw reference (src, href)
        size_t alt = 0, altSize = 0;  // bytes of `refs`: an img's alt, else empty
        uint32_t link = 0;            // of kFile: links[link - 1], whose text goes with it
        MediaKind kind = MediaKind::kPicture;
    };
    std::string text;
    std::vector<Run> runs;
    std::vector<Line> lines;
    std::vector<Link> links;   // in the order their start tags stand
    std::vector<Media> media;  // in the order they stand
    std::string refs;          // the hrefs, sources, alternative texts and link targets
    // How many numeric character references ("&#N;", "&#xH;") the conversion decoded.
    size_t numericReferences = 0;
    // The characters (blanks aside) of the comments and of the contents of script, style, title
    // and the other elements whose text a browser does not show: text the conversion left out.
    size_t hiddenText = 0;
    // How many line ends of a wrapped plain text were read as the paragraph going on (LineWrap).
    size_t joinedLines = 0;

    std::span<const Run> RunsOf(const Line& line) const {
        return std::span<const Run>(runs).subspan(line.firstRun, line.endRun - line.firstRun);
    }
    std::string_view TextOf(const Run& run) const {
        return std::string_view(text).substr(run.begin, run.end - run.begin);
    }
    // The link whose text the run is, or none.
    const Link* LinkOf(const Run& run) const {
        return run.link == 0 ? nullptr : &links[run.link - 1];
    }
    std::string_view HrefOf(const Link& link) const {
        return std::string_view(refs).substr(link.href, link.hrefSize);
    }
    std::string_view TargetOf(const Link& link) const {
        return std::string_view(refs).substr(link.target, link.targetSize);
    }
    std::string_view SrcOf(const Media& m) const {
        return std::string_view(refs).substr(m.src, m.srcSize);
    }
    std::string_view AltOf(const Media& m) const {
        return std::string_view(refs).substr(m.alt, m.altSize);
    }
    // Resolves `link` to the article `heading` (kArticle), kept in `refs`.
    void SetTarget(Link& link, std::string_view heading);
    void Clear();
};

// What an href of the source is, before it is looked up: kExternal, kFile, kText, or
// kUnresolved for a place of the source (an empty path, or a page: ".htm", ".html", ".xhtml",
// ".shtml", ".php", ".asp", ".aspx", ".jsp" or no extension; a "#" or "?" ends the path).
LinkKind KindOfHref(std::string_view utf8Href);

// An attribute's value of the program's Windows-1251 text as UTF-8, its character references
// decoded as HTML5 decodes them in an attribute, added to the end of `out`.
void AppendAttributeUtf8(std::string_view cp1251, std::string& out);

// An article's HTML in the program's Windows-1251 text, tokenized as HTML5 does it:
// - every named reference of HTML5 (the legacy ones also without ";") and every numeric one
//   decoded; a bad number gives U+FFFD, the C1 range is read as HTML5 reads it; a "&", "<",
//   ">" or ";" that starts no reference or tag stays as it is;
// - tags and attributes go; b/strong, i/em, u/ins, sub and sup become the runs' formatting;
//   an a href becomes a link over the runs of its text (a start tag of another a ends it, as
//   HTML5 reads nested links); img src, audio src, video src and the src of a source inside
//   audio or video become media points, and so does an a href to a local file that is no page;
//   block tags (p, div, li, tr, h1-h6, table, dt, dd, blockquote, hr, pre, ...) end a line
//   when it holds text, br always does; table cells are set apart by a blank;
// - comments, doctypes and the contents of script, style, title, noscript, iframe, noembed and
//   noframes go, each up to its end tag (a script's as HTML5 reads "<!--" and "<script" in it);
//   textarea, xmp and plaintext keep theirs as text;
// - runs of blanks, tabs and line ends are one blank, none at a line's start or end, except
//   inside pre, listing, textarea, xmp and plaintext, which keep them (a line end there is a line
//   break); a blank between two runs goes with the run before it;
// - NUL characters go, as a browser drops them; empty lines at the start and the end go.
// `out` is cleared first; its memory is reused, so one RichText serves article after article.
void HtmlToRichText(std::string_view cp1251, RichText& out);
RichText HtmlToRichText(std::string_view cp1251);

// A part of a text converted in parts: lines as RichText has them, the last of which goes on in
// the next part when `goesOn` (its next run may be of the same format as its last). The part is
// valid only during the call.
using RichTextSink = std::function<void(const RichText& part, bool goesOn)>;

// HtmlToRichText of a long text, handed to `sink` a part at a time each time about `partBytes`
// of UTF-8 are made, the last part (perhaps empty) with `goesOn` false; the memory of `out`
// serves the parts and ends empty (its counts of references and hidden text are the text's).
// The parts joined give the lines of HtmlToRichText; no part cuts a character. A part ends
// outside any link and not inside an italic run short enough to be a label (see
// IsShortLabel), so that each part holds such runs and links whole; only a link or such a run
// still open about 3 * `partBytes` (at least 64 KiB) behind the part's size is cut, and then
// a link cut goes on as the next part's first link.
void HtmlToRichTextInParts(std::string_view cp1251, RichText& out, size_t partBytes,
                           const RichTextSink& sink);

// Plain Windows-1251 text: lines at CR LF, LF or CR, every character kept (blanks too), and
// only the references "&#N;" (decimal, with its ";", of a character Unicode has) decoded; the
// rest, "&amp;" included, stays as written. Empty lines at the start and the end go.
void PlainToRichText(std::string_view cp1251, RichText& out);

// PlainToRichText of a long text in parts, as HtmlToRichTextInParts.
void PlainToRichTextInParts(std::string_view cp1251, RichText& out, size_t partBytes,
                            const RichTextSink& sink);

// The same of a text wrapped as `wrap` says: each line end that IsWrap calls a wrap is read as
// WrapJoint, the next line's indent left out, so that a paragraph's lines are one line.
void WrappedPlainToRichText(std::string_view cp1251, const LineWrap& wrap, RichText& out);
void WrappedPlainToRichTextInParts(std::string_view cp1251, const LineWrap& wrap, RichText& out,
                                   size_t partBytes, const RichTextSink& sink);

// A source is read as plain text when its name ends in ".txt" (any case) and its first 4 KB
// hold neither "<html" nor "<body" (any case).
bool IsPlainTextSource(const std::filesystem::path& name, std::string_view text);

// The text with "\n" between the lines, without formatting.
std::string RichTextToPlain(const RichText& rich);
// The same, added to the end of `out`.
void AppendPlain(const RichText& rich, std::string& out);
// Simple HTML: each run in <b>, <i>, <u>, <sub>, <sup> (in that order) as it is formatted,
// "&", "<", ">" and '"' escaped, "<br>" between the lines.
std::string RichTextToHtml(const RichText& rich);
// The same, added to the end of `out`.
void AppendHtml(const RichText& rich, std::string& out);

// What an output writes where a media point of a text stands (RichText::Media), added to `out`.
using MediaWriter =
    std::function<void(const RichText& rich, const RichText::Media& point, std::string& out)>;
// The media points of a text in their order, written through `media` (when given) as the
// writer of the text reaches them.
struct MediaCursor {
    const RichText& rich;
    const MediaWriter* media = nullptr;
    size_t next = 0;  // the first point not yet written
    // Writes the points of the lines before `line`, and of `line` those at or before byte `at`.
    void Upto(size_t line, size_t at, std::string& out);
    // A point of `line` at or before byte `at` is still to be written.
    bool Before(size_t line, size_t at) const;
};

// How an output's HTML writes the links: a link to an article as <a href="PREFIX HEADING">
// (the heading's "%", "#" and "?" as %25, %23 and %3F, so that a reader takes them as part of
// the heading), an external one as <a href="HREF">, each around its runs (closed and opened
// again at a line break); a link to the article itself goes with its text, and the others are
// their text.
struct HtmlLinkForm {
    std::string_view articlePrefix;  // "bword://", "entry://"
    // Written at each media point (a picture, a sound): before the runs that begin where it
    // stands (an open link closed first), after the line's last run when it stands at the end;
    // none: the points are left out.
    const MediaWriter* media = nullptr;
};
// RichTextToHtml with the links written in `form`; a text without links gives the same bytes.
std::string RichTextToHtml(const RichText& rich, const HtmlLinkForm& form);
// The same, added to the end of `out`.
void AppendHtml(const RichText& rich, const HtmlLinkForm& form, std::string& out);
// The href of a link as `form` writes it (without the quotes, escaped as an attribute); false
// for a link the form writes as its text.
bool AppendLinkHref(const RichText& rich, const RichText::Link& link, const HtmlLinkForm& form,
                    std::string& out);

// RichTextToHtml of a text made in parts (HtmlToRichTextInParts), a part at a time: the HTML of
// the parts joined is that of the whole text. One object serves one text. With a link form, a
// link cut by the end of a part is closed there and opened again in the next.
class HtmlInParts {
  public:
    HtmlInParts() = default;
    explicit HtmlInParts(const HtmlLinkForm& form) : form_(form), links_(true) {}
    void Add(const RichText& part, bool goesOn, std::string& out);

  private:
    void CloseHeld(std::string& out);
    HtmlLinkForm form_;
    bool links_ = false;
    bool lineBefore_ = false;  // a line is written: the next begins with "<br>"
    bool goesOn_ = false;      // the last line written goes on in the next part
    bool held_ = false;        // the closing tags of the last run are not yet written
    uint8_t heldFormat_ = 0;
};

}  // namespace dravik
