// dravik-cli html2text: an HTML file as text, in Windows-1251 on stdout.
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "convert/html_to_text.h"
#include "text/encoding.h"
#include "workspace/file_store.h"

namespace dravik::cli {
namespace {

int RunHtml2Text(const std::string& file, const std::string& encoding) {
    std::string text = ToProgramText(ReadText(file), encoding).text;
    // The run has its folder as a build has, but writes nothing into it: the stripper keeps its
    // text in memory, with no scratch file.
    RunFolder folder;
    WriteStdout(HtmlToText(std::move(text), {}));
    return 0;
}

Command AddHtml2Text(CLI::App& parent) {
    static std::string file, encoding;
    CLI::App* html =
        parent.add_subcommand("html2text", "HTML в текст; байты Windows-1251 на stdout");
    html->add_option("FILE", file, "HTML-файл")->required();
    html->add_option("--source-encoding", encoding,
                     "Кодировка файла; по умолчанию определяется по файлу");
    return {html, [] { return RunHtml2Text(file, encoding); }};
}

const RegisterCommand kHtml2Text(AddHtml2Text);

}  // namespace
}  // namespace dravik::cli
