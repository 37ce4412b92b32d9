#pragma once

#include <QMarginsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <functional>

// A document to print or preview, of one page (a receipt) or several (a
// report): its page size and what paints its pages on whatever device the
// painter is open on (printer, PDF, image). Painting uses the device's
// resolution; coordinates start at the page's top left corner.
struct PrintDocument {
    QString title;
    QPageSize pageSize;
    // A one-page document: paints its page.
    std::function<void(QPainter &)> paint;
    // In the preview, the print button sends the page straight to the
    // default printer instead of asking with the print dialog.
    bool printWithoutDialog = false;
    // Every text the page prints, in printing order: what a reader of the
    // slip sees, for checking it without a printer.
    QStringList texts;

    // A document of several pages: how many, and what paints one (the first
    // is 0) and which texts it prints, in printing order.
    int pageCount = 1;
    std::function<void(QPainter &, int page)> paintPage;
    std::function<QStringList(int page)> pageTexts;

    // Every page in order, a new page started on the device before each but
    // the first. After each page, going (when given) is told how many are
    // painted and answers false to stop there; false when stopped.
    bool paintAll(QPainter &painter, QPagedPaintDevice &device,
                  const std::function<bool(int pagesDone)> &going = {}) const
    {
        if (!paintPage) {
            if (paint)
                paint(painter);
            return true;
        }
        for (int page = 0; page < pageCount; ++page) {
            if (page > 0)
                device.newPage();
            paintPage(painter, page);
            if (going && !going(page + 1))
                return page + 1 == pageCount;
        }
        return true;
    }

    // The texts of one page, and of the whole document.
    QStringList textsOf(int page) const { return pageTexts ? pageTexts(page) : (page == 0 ? texts : QStringList()); }
    QStringList allTexts() const
    {
        if (!pageTexts)
            return texts;
        QStringList all;
        for (int page = 0; page < pageCount; ++page)
            all += pageTexts(page);
        return all;
    }
};
