#include "shell/fMainform.h"

#include "output/Output.h"
#include "platform/Graphics.h"

#include <QFont>
#include <QRect>
#include <QSize>

#include <memory>

TForm1* Form1 = nullptr;

namespace {

struct FontSetting {
    const char* name;
    int pixelHeight;
};

// The form's stored layout, in client pixels at 96 pixels per inch.
constexpr struct {
    QSize client{602, 365};
    const char* caption = "Bitmap to graphic LCD source code";
    FontSetting font{"MS Sans Serif", 11};
    QRect image1{28, 20, 105, 105};
    QRect bevel1{24, 16, 113, 113};
    QRect button2{28, 136, 109, 25};
    const char* button2Caption = "Load image";
    QRect button1{28, 172, 109, 25};
    const char* button1Caption = "Generate code";
    QRect sourceCode{160, 16, 417, 333};
    FontSetting sourceCodeFont{"Courier New", 11};
} kLayout;

// What a screen reader calls the controls without a caption.
constexpr const char* kSourceCodeName = "Source code";
constexpr const char* kImage1Name = "Picture";

QFont FontOf(const FontSetting& setting)
{
    QFont font(QString::fromLatin1(setting.name));
    font.setPixelSize(setting.pixelHeight);
    return font;
}

} // namespace

TForm1::TForm1()
{
    setWindowTitle(QString::fromLatin1(kLayout.caption));
    setFixedSize(kLayout.client);
    setFont(FontOf(kLayout.font));

    Image1 = new TImage(this);
    Button1 = new TButton(this, QString::fromLatin1(kLayout.button1Caption));
    SourceCode = new TMemo(this);
    Button2 = new TButton(this, QString::fromLatin1(kLayout.button2Caption));
    OpenPictureDialog = new TOpenPictureDialog(this);
    Bevel1 = new TBevel(this);

    Image1->setGeometry(kLayout.image1);
    Bevel1->setGeometry(kLayout.bevel1);
    Button2->setGeometry(kLayout.button2);
    Button1->setGeometry(kLayout.button1);
    Button1->setEnabled(false);
    SourceCode->setGeometry(kLayout.sourceCode);
    SourceCode->SetFont(FontOf(kLayout.sourceCodeFont));
    SourceCode->setAccessibleName(QString::fromLatin1(kSourceCodeName));
    Image1->setAccessibleName(QString::fromLatin1(kImage1Name));
    setTabOrder(Button1, SourceCode);
    setTabOrder(SourceCode, Button2);

    Button2->OnClick = [this] { Button2Click(); };
    Button1->OnClick = [this] { Button1Click(); };
}

void TForm1::Button2Click()
{
    if (!OpenPictureDialog->Execute())
        return;
    LoadPicture(OpenPictureDialog->FileName());
}

void TForm1::LoadPicture(const std::string& fileName)
{
    // A large picture takes seconds to read; the window goes on drawing meanwhile.
    auto loaded = std::make_shared<std::unique_ptr<TGraphic>>();
    RunInBackground(
        [loaded, fileName](const std::atomic<bool>& stop) {
            *loaded = TPicture::ReadFile(fileName, stop);
        },
        [this, loaded, fileName] {
            Image1->Picture().Assign(std::move(*loaded));
            pictureFileName_ = fileName;
            Button1->setEnabled(true);
        });
}

void TForm1::Button1Click()
{
    TBusyCursor busy;
    SourceCode->Clear();
    const TBitmap& bitmap = Image1->Picture().Bitmap();
    GenerateSource(BitmapPicture(bitmap), pictureFileName_,
                   [this](const std::string& line) { AddLine(line); });
    SourceCode->SelectAll();
    SourceCode->CopyToClipboard();
    busy.End();
    ShowInformation(this, QStringLiteral("Source code has been copied to the clipboard"));
}

void TForm1::AddLine(const std::string& text)
{
    SourceCode->Add(text);
}
