-- The catalog of the first snapshot. The kind reads neither comments nor
-- defaults: the MariaDB half of the test covers their changes.
DROP DATABASE IF EXISTS drift_shop;
CREATE DATABASE drift_shop;
\c drift_shop
CREATE TABLE orders (
  id integer PRIMARY KEY,
  qty integer NOT NULL,
  price numeric(10,2),
  ratio real,
  status smallint
);
CREATE TABLE order_lines (order_id integer NOT NULL, line integer NOT NULL, sku text,
  PRIMARY KEY (order_id));
CREATE TABLE stock (id integer PRIMARY KEY, amount bigint);
CREATE TABLE legacy (id integer PRIMARY KEY);
CREATE TABLE notes (id integer PRIMARY KEY, body text, extra integer);
CREATE TABLE events_1 (id bigint PRIMARY KEY, kind text);
CREATE TABLE events_2 (id bigint PRIMARY KEY, kind text);
