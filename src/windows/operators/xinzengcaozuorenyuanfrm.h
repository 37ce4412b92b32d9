#pragma once

#include <QWidget>

class KeyRouter;
class OperatorPanels;

// The add operator window: one operator after another, each saved with its
// id, name, password and thirteen permission flags.
class Txinzengcaozuorenyuan : public QWidget {
    Q_OBJECT
public:
    static const QString kWindowKey; // "新增操作人员"

    explicit Txinzengcaozuorenyuan(QWidget *parent = nullptr);

    Q_INVOKABLE void FormShow();
    void BitBtn1Click(); // "保存"

private:
    void save();

    KeyRouter *m_keys = nullptr;
    OperatorPanels *m_panels = nullptr; // Edit1 .. Edit4, CheckBox1 .. CheckBox13, Button1, BitBtn1, BitBtn3
};
