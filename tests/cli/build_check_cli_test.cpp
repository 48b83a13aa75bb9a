// dravik-cli build: the check of the build, printed after the report on every road.
#include <gtest/gtest.h>

#include "test_support.h"

namespace dravik {
namespace {
using test::Spit;
using test::W;

// Each road prints its findings right after its report's last line and exits 0; a source read
// as UTF-8 has its "Ω" as "&#937;", which the exact CSV drops and the check counts.
TEST(BuildCheckCli, FindingsFollowTheReportOnEveryRoad) {
    test::TempDir dir;
    const std::string twice = W("<body><p><b>Авва</b> a<p><b>Авва</b> b<p><b>Ад</b> c</body>");
    const std::string utf8 = "<body><p><b>Омега</b> Ω<p><b>Ад</b> c<p><b>Аз</b> d</body>";
    const std::string duplicate =
        "Повторяющихся заголовков: 1 (статей с ними: 2), например: «Авва»\n";
    struct Case {
        const char* what;
        const std::string& source;
        std::vector<std::string> more;
        std::string tail;
    } cases[] = {
        {"bible", twice, {"--type", "bible"}, "Конечный файл s.idx + s.htm\n" + duplicate},
        {"table", twice, {"--type", "table"}, "Конечный файл s.txt\n" + duplicate},
        {"dsl", twice, {"--type", "dsl"}, "Конечный файл s.dsl\n" + duplicate},
        {"unicode csv", twice, {"--type", "csv", "--unicode"}, "Конечный файл s.csv\n" + duplicate},
        {"stardict",
         twice,
         {"--type", "stardict"},
         "Конечный файл s.stardict/s.ifo\nЗаписей в словаре StarDict: 3\nСинонимов (файл .syn): "
         "0\nПовторов заголовков объединено: 0\nСтатей с пустым заголовком (не записаны): 0\n" +
             duplicate},
        {"utf-8 csv",
         utf8,
         {"--type", "csv"},
         "Конечный файл s.csv\nСимволов, которых нет в Windows-1251 (&#N;), выброшено "
         "преобразованием текста: 1; их сохраняет юникодный вариант (--unicode, тип «… "
         "(UTF-8)»)\n"},
        {"utf-8 table", utf8, {"--type", "table"}, "Конечный файл s.txt\n"},
    };
    for (const Case& c : cases) {
        Spit(dir / "s.htm", c.source);
        std::vector<std::string> args{
            "build", (dir / "s.htm").string(), "--name", "Словарь", "--start", "<p><b>", "--end",
            "</b>"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const test::CliRun r = test::RunCli(args, dir.Path());
        EXPECT_EQ(r.rc, 0) << c.what << r.err;
        EXPECT_TRUE(r.out.ends_with(c.tail)) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find("\nСтатей: 3\n"), std::string::npos) << c.what << "\n" << r.out;
    }
}

}  // namespace
}  // namespace dravik
