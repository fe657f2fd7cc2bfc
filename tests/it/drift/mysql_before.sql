-- The catalog of the first snapshot.
DROP DATABASE IF EXISTS cddl_drift_shop;
DROP DATABASE IF EXISTS cddl_drift_new;
DROP DATABASE IF EXISTS cddl_drift_shard;
CREATE DATABASE cddl_drift_shop;
CREATE DATABASE cddl_drift_shard;

USE cddl_drift_shop;
CREATE TABLE orders (
  id INT NOT NULL PRIMARY KEY,
  qty INT NOT NULL,
  price DECIMAL(10,2),
  ratio FLOAT,
  status TINYINT DEFAULT 0 COMMENT 'state'
) COMMENT 'orders';
CREATE TABLE order_lines (
  order_id INT NOT NULL,
  line INT NOT NULL,
  sku VARCHAR(20),
  PRIMARY KEY (order_id)
);
CREATE TABLE stock (id INT NOT NULL PRIMARY KEY, amount BIGINT);
CREATE TABLE legacy (id INT NOT NULL PRIMARY KEY);
CREATE TABLE notes (
  id INT NOT NULL PRIMARY KEY,
  body TEXT,
  extra INT,
  tag INT
) COMMENT 'notes';

USE cddl_drift_shard;
CREATE TABLE events_1 (id BIGINT NOT NULL PRIMARY KEY, kind VARCHAR(10));
CREATE TABLE events_2 (id BIGINT NOT NULL PRIMARY KEY, kind VARCHAR(10));
