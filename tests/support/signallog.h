#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

// Records the names of every signal an object raises, in order, so a test can assert
// the order of notifications rather than only their counts.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    explicit SignalLog(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        const QMetaMethod record =
                staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(source, meta->method(i), this, record);
        }
    }

    QStringList names;

    int count(const QString &name) const { return int(names.count(name)); }

public slots:
    void record()
    {
        names.append(
                QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
    }
};
