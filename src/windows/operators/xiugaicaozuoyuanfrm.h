#pragma once

#include <QDialog>

class KeyRouter;
class OperatorPanels;

// The modify operator dialog: one instance for the whole run, handed an
// operator by the list window each time it is shown.
class Txiugaicaozuoyuan : public QDialog {
    Q_OBJECT
public:
    explicit Txiugaicaozuoyuan(QWidget *parent = nullptr);

    // The operator the next showing changes (the handed-over id).
    void setOperatorId(const QString &id) { m_operatorId = id; }
    const QString &operatorId() const { return m_operatorId; }

    void BitBtn1Click(); // "保存"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void save();

    KeyRouter *m_keys = nullptr;
    OperatorPanels *m_panels = nullptr; // Edit1 .. Edit4, CheckBox1 .. CheckBox13, Button1, BitBtn1, BitBtn3
    QString m_operatorId;
    QString m_loadedPassword; // as stored, written back only when changed
};
