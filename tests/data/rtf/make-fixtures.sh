#!/bin/sh
# Writes the RTF fixtures of the reader tests: small documents saved by a real word processor.
# Needs soffice (Debian: apt-get install --no-install-recommends libreoffice-writer, python3).
# The tests read only the .rtf files, so running this again is needed only to add fixtures.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Bold, italic, bold italic, underline, three paragraphs of Cyrillic text and one Greek letter.
cat >"$work/styles.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Словарик</title></head>
<body>
<p>Аарон — <b>брат</b> Моисея, <i>первосвященник</i>.</p>
<p><b>Авва</b> значит <i>отец</i>; <b><i>Абба</i></b> по-гречески Ω.</p>
<p><u>Подчёркнутое</u> слово и обычное.</p>
</body></html>
HTML

# A line break, a link (a field), a picture (hex data in a destination), a table, braces and a
# backslash in the text.
png=$(python3 -c '
import base64, struct, zlib
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
rows = b"\x00" + b"\xff\x00\x00" * 2 + b"\x00" + b"\x00\x00\xff" * 2
print(base64.b64encode(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
      + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")).decode())')
cat >"$work/features.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Разное</title></head>
<body>
<p>Строка<br>после разрыва и <a href="https://example.org/">ссылка</a>.</p>
<p><img src="data:image/png;base64,$png" width="2" height="2" alt="">Картинка слева.</p>
<table><tr><td>Ячейка один</td><td><b>два</b></td></tr></table>
<p>Конец {скобки} и \\обратная черта.</p>
</body></html>
HTML

# A plain text in Windows-1251 with CR LF line ends and an empty line.
printf 'Первая строка текста.\r\nВторая строка.\r\n\r\nНовый абзац после пустой строки.\r\n' |
    iconv -f UTF-8 -t CP1251 >"$work/plain.txt"

cd "$work"
soffice --headless --infilter="HTML (StarWriter)" --convert-to rtf styles.html features.html
soffice --headless --infilter="Text (encoded):MS_1251,CRLF,,ru-RU" --convert-to rtf plain.txt
cp styles.rtf features.rtf plain.rtf "$here/"
