#pragma once

#include "platform/Graphics.h"
#include "platform/Memo.h"

#include <QFileDialog>
#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QCompleter;
class QFont;
class QLabel;
class QLineEdit;

// A window of the program; the application object owns it.
class TForm : public QWidget {
public:
    ~TForm() override;

    // Runs work off the interface thread and, once it has ended, then on the interface
    // thread; meanwhile the busy cursor shows and the form's buttons do nothing. An
    // exception from work or from then goes to Application->HandleException over the
    // form; after one from work, then does not run. Work started while other work runs
    // replaces it, and closing the form ends it: the stop it is given is set, and what it
    // leaves is dropped.
    void RunInBackground(std::function<void(const std::atomic<bool>& stop)> work,
                         std::function<void()> then);
    bool Busy() const { return busy_; }

protected:
    // Closing the main window ends the message loop, whatever else is open.
    void closeEvent(QCloseEvent* event) override;

private:
    void EndBusy();
    void StopWork();

    bool busy_ = false;
    // Set to stop the work running now.
    std::shared_ptr<std::atomic<bool>> stop_;
};

// Shows the busy cursor over every window of the program from its construction to
// End() or its end, for a command that works on the interface thread.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    void End();

private:
    bool showing_ = true;
};

// The program's one application object: the Qt application, the forms, the
// message loop and the one place where failures are shown.
class TApplication {
public:
    // programPath: the program file, as the system started it.
    explicit TApplication(char* programPath);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize();

    // The first form created is the main window.
    template <class Form> void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        forms_.push_back(std::move(form));
    }

    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Runs action once sender's window is on screen, where the window manager put it,
    // so that a message box it opens is placed over the window; an exception that
    // escapes it goes to HandleException over sender's window.
    void RunFirst(const QWidget* sender, std::function<void()> action);

    // Shows the main window and runs the message loop until it is closed.
    void Run();

    // The program file's name: the caption of the message boxes.
    QString Title() const;

    // The top-level handler: shows the failure's message in an error box over
    // the window of sender, the control whose event failed.
    void HandleException(const QWidget* sender, const std::exception& failure);

private:
    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QApplication> application_;
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;

// Draws its picture at its own size from the top-left corner, cut off at the
// control's edges.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent);

    TPicture& Picture() { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
};

// A lowered box.
class TBevel : public QFrame {
public:
    explicit TBevel(QWidget* parent);
};

// Return and Enter press the button that has the keyboard focus, as Space does. While
// its form is busy (TForm::RunInBackground), a click does nothing.
class TButton : public QPushButton {
public:
    TButton(QWidget* parent, const QString& caption);

    // Any exception that escapes it goes to Application->HandleException.
    std::function<void()> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The file-open dialog for pictures, with a preview pane beside the file list.
class TOpenPictureDialog : public QFileDialog {
public:
    explicit TOpenPictureDialog(QWidget* parent);

    // Runs the dialog modally; false when the user cancels.
    bool Execute();
    // The last file accepted, as bytes for the picture loader.
    const std::string& FileName() const { return fileName_; }

protected:
    void done(int result) override;

private:
    struct Preview {
        QString path;
        QString size;
        QImage image;
    };

    // Runs off the interface thread: reads the file and makes the pane's picture.
    static Preview DecodePreview(const QString& path);
    void ShowPreview(const QString& path);
    void PreviewDecoded();

    std::string fileName_;
    QLineEdit* name_ = nullptr;
    QCompleter* completer_ = nullptr;
    // The file the pane shows or is about to show. Pictures are decoded off the
    // interface thread, one at a time: a file highlighted while another is being
    // decoded waits, and only the last one asked for is shown.
    QString previewPath_;
    QFutureWatcher<Preview> previewDecoding_;
    QLabel* previewImage_;
    QLabel* previewSize_;
};

// A modal message with the information icon and an OK button, over owner's window.
void ShowInformation(QWidget* owner, const QString& text);
