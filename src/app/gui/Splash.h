#pragma once
// The splash window: borderless, on top, centred, black, the picture over the three text lines.
#include <QWidget>

class QTextEdit;

namespace brevant {

class InstallationSettings;

class TFormSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFormSplash(const InstallationSettings& inst, QWidget* parent = nullptr);
    QString text() const;

private:
    QTextEdit* m_text;
};

} // namespace brevant
