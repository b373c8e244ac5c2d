// Draws the brand mark (a white "P" on the violet diagonal gradient, in a rounded square) at the
// sizes Windows asks for and writes them as one .ico file of PNG images.
//   pellucor-make-icon OUTPUT.ico
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdio>

namespace {

constexpr std::array<int, 7> kSizes{16, 24, 32, 48, 64, 128, 256};

QImage draw_mark(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, QColor(0xc0, 0x84, 0xfc));
    gradient.setColorAt(1, QColor(0x7e, 0x22, 0xce));
    const qreal radius = size * 10.0 / 36.0;  // the sidebar mark's 10 px on 36 px
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);

    QFont font;
    font.setFamilies(
        {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")});
    font.setWeight(QFont::ExtraBold);
    font.setPixelSize(100);
    QPainterPath letter;
    letter.addText(0, 0, font, QStringLiteral("P"));
    // Scale the glyph so its height fills 58 % of the square, then centre it.
    const QRectF bounds = letter.boundingRect();
    const qreal scale = size * 0.58 / bounds.height();
    QTransform placement;
    placement.translate(size / 2.0, size / 2.0);
    placement.scale(scale, scale);
    placement.translate(-bounds.center().x(), -bounds.center().y());
    painter.setBrush(Qt::white);
    painter.drawPath(placement.map(letter));
    return image;
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put_u16(QByteArray& out, quint16 value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
}

void put_u32(QByteArray& out, quint32 value) {
    put_u16(out, static_cast<quint16>(value & 0xffff));
    put_u16(out, static_cast<quint16>(value >> 16));
}

// ICONDIR, then one ICONDIRENTRY per image, then the PNG images themselves.
QByteArray icon_file() {
    QByteArray header;
    put_u16(header, 0);
    put_u16(header, 1);
    put_u16(header, static_cast<quint16>(kSizes.size()));
    QByteArray images;
    const quint32 first_offset = static_cast<quint32>(6 + 16 * kSizes.size());
    for (int size : kSizes) {
        const QByteArray png = png_bytes(draw_mark(size));
        header.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
        header.append(static_cast<char>(size >= 256 ? 0 : size));
        header.append('\0');  // no palette
        header.append('\0');
        put_u16(header, 1);   // colour planes
        put_u16(header, 32);  // bits per pixel
        put_u32(header, static_cast<quint32>(png.size()));
        put_u32(header, first_offset + static_cast<quint32>(images.size()));
        images.append(png);
    }
    return header + images;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pellucor-make-icon OUTPUT.ico\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(icon_file()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
