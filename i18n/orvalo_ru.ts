<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>FormRules</name>
    <message numerus="yes">
        <source>Размер: %n байт</source>
        <translation>
            <numerusform>Размер: %n байт</numerusform>
            <numerusform>Размер: %n байт</numerusform>
            <numerusform>Размер: %n байт</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Intake</name>
    <message numerus="yes">
        <source>%n байт</source>
        <translation>
            <numerusform>%n байт</numerusform>
            <numerusform>%n байта</numerusform>
            <numerusform>%n байт</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n записей</source>
        <translation>
            <numerusform>%n запись</numerusform>
            <numerusform>%n записи</numerusform>
            <numerusform>%n записей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n файлов</source>
        <translation>
            <numerusform>%n файл</numerusform>
            <numerusform>%n файла</numerusform>
            <numerusform>%n файлов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n мин не пришло ни одного файла: станция ещё передаёт?</source>
        <translation>
            <numerusform>%n мин не пришло ни одного файла: станция ещё передаёт?</numerusform>
            <numerusform>%n мин не пришло ни одного файла: станция ещё передаёт?</numerusform>
            <numerusform>%n мин не пришло ни одного файла: станция ещё передаёт?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Reports</name>
    <message numerus="yes">
        <source>пропущено %n</source>
        <translation>
            <numerusform>пропущено %n</numerusform>
            <numerusform>пропущено %n</numerusform>
            <numerusform>пропущено %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>пустых %n</source>
        <translation>
            <numerusform>пустых %n</numerusform>
            <numerusform>пустых %n</numerusform>
            <numerusform>пустых %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ошибок %n</source>
        <translation>
            <numerusform>ошибок %n</numerusform>
            <numerusform>ошибок %n</numerusform>
            <numerusform>ошибок %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>файлов %n</source>
        <translation>
            <numerusform>файлов %n</numerusform>
            <numerusform>файлов %n</numerusform>
            <numerusform>файлов %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>записей %n</source>
        <translation>
            <numerusform>записей %n</numerusform>
            <numerusform>записей %n</numerusform>
            <numerusform>записей %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>с ошибками %n</source>
        <translation>
            <numerusform>с ошибками %n</numerusform>
            <numerusform>с ошибками %n</numerusform>
            <numerusform>с ошибками %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>не прочитано %n</source>
        <translation>
            <numerusform>не прочитано %n</numerusform>
            <numerusform>не прочитано %n</numerusform>
            <numerusform>не прочитано %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>повторов записей %n</source>
        <translation>
            <numerusform>повторов записей %n</numerusform>
            <numerusform>повторов записей %n</numerusform>
            <numerusform>повторов записей %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n байт</source>
        <translation>
            <numerusform>%n байт</numerusform>
            <numerusform>%n байта</numerusform>
            <numerusform>%n байт</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>блоков %n</source>
        <translation>
            <numerusform>блоков %n</numerusform>
            <numerusform>блоков %n</numerusform>
            <numerusform>блоков %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>хвост %n байт</source>
        <translation>
            <numerusform>хвост %n байт</numerusform>
            <numerusform>хвост %n байта</numerusform>
            <numerusform>хвост %n байт</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Повторы записей: %n</source>
        <translation>
            <numerusform>Повторы записей: %n</numerusform>
            <numerusform>Повторы записей: %n</numerusform>
            <numerusform>Повторы записей: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>в %n местах</source>
        <translation>
            <numerusform>в %n месте</numerusform>
            <numerusform>в %n местах</numerusform>
            <numerusform>в %n местах</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n записей</source>
        <translation>
            <numerusform>%n запись</numerusform>
            <numerusform>%n записи</numerusform>
            <numerusform>%n записей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>совпадают по месту %n</source>
        <translation>
            <numerusform>совпадают по месту %n</numerusform>
            <numerusform>совпадают по месту %n</numerusform>
            <numerusform>совпадают по месту %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>изменены %n</source>
        <translation>
            <numerusform>изменены %n</numerusform>
            <numerusform>изменены %n</numerusform>
            <numerusform>изменены %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>только в A %n</source>
        <translation>
            <numerusform>только в A %n</numerusform>
            <numerusform>только в A %n</numerusform>
            <numerusform>только в A %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>только в B %n</source>
        <translation>
            <numerusform>только в B %n</numerusform>
            <numerusform>только в B %n</numerusform>
            <numerusform>только в B %n</numerusform>
        </translation>
    </message>
</context>
</TS>
