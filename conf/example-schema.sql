-- A small shop for the demo: orders split over four shards, customers and
-- products with keys and comments, and a view the rules pass over.
DROP DATABASE IF EXISTS shop;
CREATE DATABASE shop;
USE shop;

CREATE TABLE customers (
  id int unsigned NOT NULL AUTO_INCREMENT COMMENT 'customer number',
  email varchar(120) NOT NULL COMMENT 'login, unique',
  name varchar(80) NOT NULL DEFAULT '' COMMENT 'display name',
  vip bit(1) NOT NULL DEFAULT b'0',
  created_at datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_email (email)
) COMMENT 'registered customers';

CREATE TABLE products (
  sku char(12) NOT NULL COMMENT 'stock keeping unit',
  title varchar(200) NOT NULL,
  price decimal(10,2) NOT NULL DEFAULT 0.00,
  weight_kg double,
  tags set('new','sale','gift'),
  released date DEFAULT '2024-01-01',
  PRIMARY KEY (sku)
) COMMENT 'the catalogue';

CREATE TABLE orders_0 (
  id bigint unsigned NOT NULL,
  customer_id int unsigned NOT NULL,
  sku char(12) NOT NULL,
  quantity smallint NOT NULL DEFAULT 1,
  status enum('new','paid','shipped') NOT NULL DEFAULT 'new' COMMENT 'order "state"',
  placed_at timestamp(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3),
  PRIMARY KEY (id)
) COMMENT 'orders, sharded by id';
CREATE TABLE orders_1 LIKE orders_0;
CREATE TABLE orders_2 LIKE orders_0;
CREATE TABLE orders_3 LIKE orders_0;

CREATE VIEW paid_orders AS SELECT * FROM orders_0 WHERE status = 'paid';
