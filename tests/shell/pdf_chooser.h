// A printer chooser for the shell's print tests: every print and preview goes to a numbered
// PDF file in a folder instead of asking for a printer.
#pragma once

#include "print_service.h"

#include <QPrinter>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kravin::test {

class PdfChooser : public print::PrinterChooser {
public:
    explicit PdfChooser(std::string folder) : folder_(std::move(folder)) {}
    bool choose(QPrinter& printer, QWidget*) override
    {
        if (cancel) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(unwritable        ? folder_ + "/missing/folder/x.pdf"
                                                         : !fixedName.empty() ? fixedName
                                                                              : next("print")));
        return true;
    }
    void preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint, QWidget*) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(next("preview")));
        paint(&printer);
    }
    std::string next(const char* what)
    {
        files.push_back(folder_ + "/" + what + std::to_string(files.size()) + ".pdf");
        return files.back();
    }

    bool cancel = false;
    bool unwritable = false;  // a file that cannot be made
    std::string fixedName;    // the one file every print chooses
    std::vector<std::string> files;

private:
    std::string folder_;
};

}  // namespace kravin::test
