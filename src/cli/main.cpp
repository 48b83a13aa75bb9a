// dravik-cli: the builder and the text tools without a window, for scripts and tests.
#include <iostream>

#include "cli/commands.h"
#include "workspace/failure_text.h"
#include "workspace/file_store.h"
#include "workspace/leftovers.h"

int main(int argc, char** argv) {
    using namespace dravik::cli;
    using dravik::RemoveLeftoversOnSignals;
    CLI::App app{
        "Dravik: словари из HTML, текстовых и RTF-документов, без окна.\n"
        "Значения, начинающиеся с \"-\", задаются через знак равенства: --start=-->"};
    app.require_subcommand(1);
    app.option_defaults()->group("Параметры");
    app.set_help_flag("-h,--help", "Справка и выход");
    app.set_help_all_flag("--help-all", "Справка по всем командам");
    for (auto [key, label] : {std::pair{"Usage", "Запуск"},
                              {"Positionals", "Аргументы"},
                              {"OPTIONS", "ПАРАМЕТРЫ"},
                              {"SUBCOMMAND", "КОМАНДА"},
                              {"REQUIRED", "ОБЯЗАТЕЛЕН"}})
        app.get_formatter()->label(key, label);
    // Refusals of the parser in Russian, as every other message of the tool.
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        return "dravik-cli: " + ParseErrorText(*a, e) +
               "\nСправка: dravik-cli --help, dravik-cli КОМАНДА --help\n";
    });

    RemoveLeftoversOnSignals();
    std::vector<Command> commands;
    for (Registrar r : Registry()) commands.push_back(r(app));
    for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        sub->group("Команды");
        // Made again, so that they stand in the group of the other options.
        sub->set_help_flag("-h,--help", "Справка и выход");
        sub->set_help_all_flag("--help-all", "Справка по всем командам");
    }

    // "--x=" is the empty text, as everywhere else.
    const std::vector<std::string> args = EmptyValuesApart(app, argc, argv);
    std::vector<const char*> argp;
    for (const std::string& a : args) argp.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argp.size()), argp.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kBadInput;
    }

    for (Command& c : commands) {
        if (!c.app->parsed()) continue;
        try {
            return c.run();
        } catch (const Failure& f) {
            std::cerr << "dravik-cli: " << f.message << "\n";
        } catch (const std::exception& e) {
            // The file or folder the command works on: its first positional argument.
            std::string subject;
            for (const CLI::Option* o : c.app->get_options())
                if (o->get_positional() && !o->results().empty()) {
                    subject = o->results().front();
                    break;
                }
            std::cerr << "dravik-cli: " << dravik::FailureText(e, subject) << "\n";
        }
        return kBadInput;
    }
    return kBadInput;
}
