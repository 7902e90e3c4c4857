<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ru_RU">
<context>
    <name>Dialogs</name>
    <message>
        <source>Только для чтения</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Страница %1 из %2</source>
        <translation>Page %1 of %2</translation>
    </message>
</context>
<context>
    <name>RecordChecks</name>
    <message>
        <source>непечатаемый байт %1</source>
        <translation>unprintable byte %1</translation>
    </message>
    <message>
        <source>допустимы только цифры и F</source>
        <translation>only digits and F are allowed</translation>
    </message>
    <message>
        <source>не дата: нужны четыре цифры ДДММ</source>
        <translation>not a date: four digits DDMM are needed</translation>
    </message>
    <message>
        <source>день вне 01–31</source>
        <translation>day outside 01–31</translation>
    </message>
    <message>
        <source>месяц вне 01–12</source>
        <translation>month outside 01–12</translation>
    </message>
    <message>
        <source>не время: нужны шесть цифр ЧЧММСС</source>
        <translation>not a time: six digits HHMMSS are needed</translation>
    </message>
    <message>
        <source>не длительность: нужны шесть цифр ЧЧММСС</source>
        <translation>not a duration: six digits HHMMSS are needed</translation>
    </message>
    <message>
        <source>часы вне 00–23</source>
        <translation>hours outside 00–23</translation>
    </message>
    <message>
        <source>минуты вне 00–59</source>
        <translation>minutes outside 00–59</translation>
    </message>
    <message>
        <source>секунды вне 00–59</source>
        <translation>seconds outside 00–59</translation>
    </message>
    <message>
        <source>заголовок: %1</source>
        <translation>header: %1</translation>
    </message>
</context>
<context>
    <name>RecordTable</name>
    <message>
        <source>Поле %1: %2</source>
        <translation>Field %1: %2</translation>
    </message>
</context>
</TS>
