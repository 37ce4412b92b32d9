#pragma once

#include "base/result.h"
#include "receipts/printdocument.h"

// Where printed documents go: a modal preview, or a job on the system's
// default printer. The windows hand their dialog seam in; tests hand a
// recorder.
class PrintOutput {
public:
    virtual ~PrintOutput() = default;
    // Modal preview; returns when the operator closes it.
    virtual Status preview(const PrintDocument &document) = 0;
    // One job on the system's default printer, without a print dialog.
    virtual Status print(const PrintDocument &document) = 0;
};
