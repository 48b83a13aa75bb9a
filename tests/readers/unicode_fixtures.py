"""Sources of the Unicode reader tests and the text a reader must give back for each article.

Each fixture is (label, name, source bytes, file name, build options, articles), the articles a
list of (heading, text) as a browser shows the source: the heading on one line, the text's lines
joined by "\\n".
"""

import readers_common as rc

# Every character that a table, a CSV or a DSL gives a meaning, in headings and in text.
SPECIAL_ARTICLES_HTML = [
    (" colo(u)r", " цвет; a &gt; b &amp; c &lt; d; 57 ; 58;", "colo(u)r",
     "цвет; a > b & c < d; 57 ; 58;"),
    ("[1] {x} ~ @ # ^", " [koz] {{c}} ~ @ # ^ \\ \\n \"q\", 'a' &lt;&lt;ref&gt;&gt; (v)",
     "[1] {x} ~ @ # ^", "[koz] {{c}} ~ @ # ^ \\ \\n \"q\", 'a' <<ref>> (v)"),
    ("back\\slash", " строка<br>@вторая<br>#третья<br>[m2]четвёртая", "back\\slash",
     "строка\n@вторая\n#третья\n[m2]четвёртая"),
    # A heading's characters that GoldenDict reads as written in a heading.
    ("a &gt; b &lt;&lt;c&gt;&gt; ~", " больше", "a > b <<c>> ~", "больше"),
    ("Ёж", " <b>жирный</b>, <i>курсив</i>, H<sub>2</sub>O, x<sup>2</sup>, <u>черта</u>",
     "Ёж", "жирный, курсив, H2O, x2, черта"),
]

# Greek, IPA and "≈", in a UTF-8 source and the same in UTF-16LE with BOM.
FOREIGN_HTML = ("<html><head><meta charset=\"utf-8\"></head><body>\r\n"
                "<p><b>Альфа α</b> греческая; звучит [ɑː] ≈ [a]\r\n"
                "<p><b>ʃ</b> звук «ш»: ʃɪp\r\n</body></html>\r\n")
FOREIGN_ARTICLES = [("Альфа α", "греческая; звучит [ɑː] ≈ [a]"), ("ʃ", "звук «ш»: ʃɪp")]


def special_source():
    body = "".join(f"<p><b>{h}</b>{t}\r\n" for h, t, _, _ in SPECIAL_ARTICLES_HTML)
    return f"<html><body>\r\n<h1>Вступление</h1>\r\n{body}</body></html>\r\n".encode(rc.CODEPAGE)


def fixtures():
    yield ("special", "Особые знаки", special_source(), "source.htm", [],
           [(h, t) for _, _, h, t in SPECIAL_ARTICLES_HTML])
    yield ("utf-8", "Греческий", FOREIGN_HTML.encode("utf-8"), "source.htm", [], FOREIGN_ARTICLES)
    yield ("utf-16", "Звуки", b"\xff\xfe" + FOREIGN_HTML.encode("utf-16-le"), "source.htm", [],
           FOREIGN_ARTICLES)
    # Plain text: inner blanks, tabs and backslashes kept, "&amp;" is text, "&#945;" from the
    # load decoded.
    plain = "*Ад:\tместо;\t\\n &  &amp; &#945;\r\n*Рай: сад\r\n"
    yield ("plain", "Текст", plain.encode(rc.CODEPAGE), "source.txt",
           ["--start=*", "--end=:"], [("Ад", "место;\t\\n &  &amp; α"), ("Рай", "сад")])
    # Plain text wrapped at 40 columns: each paragraph one line, the list as it stands.
    wrapped = "".join(f"*Слово {k}:\r\n{WRAPPED_TEXT}" for k in range(4))
    yield ("wrapped", "Абзацы", wrapped.encode(rc.CODEPAGE), "source.txt",
           ["--start=*", "--end=:"], [(f"Слово {k}", WRAPPED_READ) for k in range(4)])


WRAPPED_TEXT = ("the quick brown fox jumps over the lazy\r\n"
                "dog and runs off into the old dark wood\r\n"
                "where nobody sees it.\r\n\r\n"
                "съешь же ещё этих мягких французских\r\n"
                "булок да выпей чаю.\r\n"
                "- один\r\n- два\r\n")
WRAPPED_READ = ("the quick brown fox jumps over the lazy dog and runs off into the old dark wood "
                "where nobody sees it.\n\nсъешь же ещё этих мягких французских булок да выпей "
                "чаю.\n- один\n- два")
